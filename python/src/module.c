/* quorlinbmpstats._native: the analysis library's calls for the package, each with the GIL
 * released while the library reads and analyses, so that Python threads analyse side by side.
 * Paths and names arrive as bytes (os.fsencode's, every byte kept); what the library renders goes
 * back as bytes, exactly as it made them. The package's Python code turns them into records,
 * texts and exceptions. */
#include "native.h"

#include <string.h>

PyObject* QbsRaiseStatus(qbs_status status) {
    if (status == QBS_ERROR_OUT_OF_MEMORY) return PyErr_NoMemory();
    return PyErr_Format(PyExc_RuntimeError, "quorlinbmpstats: %s", qbs_status_message(status));
}

PyObject* QbsRendering(const qbs_analysis* analysis, unsigned rendering) {
    const char* text = NULL;
    size_t length = 0;
    const qbs_status status = qbs_analysis_render(analysis, rendering, &text, &length);
    if (status != QBS_OK) return QbsRaiseStatus(status);
    return PyBytes_FromStringAndSize(text, (Py_ssize_t)length);
}

qbs_options* QbsRenderingOptions(unsigned rendering, int headers_only) {
    qbs_options* options = NULL;
    qbs_status status = qbs_options_new(&options);
    if (status == QBS_OK) status = qbs_options_set_renderings(options, rendering);
    if (status == QBS_OK) status = qbs_options_set_headers_only(options, headers_only);
    if (status != QBS_OK) {
        qbs_options_free(options);
        QbsRaiseStatus(status);
        return NULL;
    }
    return options;
}

/* A source: a path, or a name with the bytes of data. */
typedef struct {
    const char* path;
    const char* name;
    Py_buffer data;
} Source;

/* The analysis of a source, made with the GIL released; NULL with the exception set. */
static qbs_analysis* Analyze(const Source* source, const qbs_options* options) {
    qbs_analysis* analysis = NULL;
    qbs_status status;
    Py_BEGIN_ALLOW_THREADS
    if (source->path != NULL) {
        status = qbs_analyze_path(source->path, options, &analysis);
    } else {
        status = qbs_analyze_bytes(source->name, source->data.buf, (size_t)source->data.len,
                                   options, &analysis);
    }
    Py_END_ALLOW_THREADS
    if (status != QBS_OK) {
        QbsRaiseStatus(status);
        return NULL;
    }
    return analysis;
}

/* One rendering of one source. */
static PyObject* Render(const Source* source, unsigned rendering, int headers_only) {
    qbs_options* options = QbsRenderingOptions(rendering, headers_only);
    qbs_analysis* analysis;
    PyObject* text;
    if (options == NULL) return NULL;
    analysis = Analyze(source, options);
    qbs_options_free(options);
    if (analysis == NULL) return NULL;
    text = QbsRendering(analysis, rendering);
    qbs_analysis_free(analysis);
    return text;
}

static PyObject* RenderPath(PyObject* self, PyObject* args) {
    Source source = {0};
    unsigned rendering;
    int headers_only;
    (void)self;
    if (!PyArg_ParseTuple(args, "yIp", &source.path, &rendering, &headers_only)) return NULL;
    return Render(&source, rendering, headers_only);
}

static PyObject* RenderBytes(PyObject* self, PyObject* args) {
    Source source = {0};
    unsigned rendering;
    int headers_only;
    PyObject* text;
    (void)self;
    if (!PyArg_ParseTuple(args, "yy*Ip", &source.name, &source.data, &rendering, &headers_only)) {
        return NULL;
    }
    text = Render(&source, rendering, headers_only);
    PyBuffer_Release(&source.data);
    return text;
}

/* Text the library wrote, as str: surrogate-escaped where it holds a name that is not UTF-8;
   None for no text. */
static PyObject* TextOrNone(const char* text) {
    if (text == NULL) Py_RETURN_NONE;
    return PyUnicode_DecodeUTF8(text, (Py_ssize_t)strlen(text), "surrogateescape");
}

/* The picture of a source, with what the caller needs to say why there is none:
   (state, width, height, rgba, failure_kind, failure_reason, open_error, record), where state is
   "ok" (rgba holds the picture), "no_picture" or "too_large", and record is the JSON line. */
static PyObject* Decode(const Source* source, unsigned long long pixel_limit) {
    qbs_options* options = QbsRenderingOptions(QBS_RENDER_JSON, 0);
    qbs_analysis* analysis;
    const uint8_t* rgba = NULL;
    uint32_t width = 0, height = 0;
    const char* state;
    PyObject* picture;
    PyObject* result;
    qbs_status status;
    if (options == NULL) return NULL;
    status = qbs_options_set_picture(options, QBS_PICTURE_ALLOCATE);
    if (status == QBS_OK) status = qbs_options_set_pixel_limit(options, pixel_limit);
    if (status != QBS_OK) {
        qbs_options_free(options);
        return QbsRaiseStatus(status);
    }
    analysis = Analyze(source, options);
    qbs_options_free(options);
    if (analysis == NULL) return NULL;
    status = qbs_analysis_picture(analysis, &rgba, &width, &height);
    if (status == QBS_OK) {
        state = "ok";
        /* A copy, which the bytes object owns: the analysis goes right after. */
        picture = PyBytes_FromStringAndSize((const char*)rgba,
                                            (Py_ssize_t)width * (Py_ssize_t)height * 4);
    } else if (status == QBS_ERROR_NO_PICTURE || status == QBS_ERROR_PICTURE_TOO_LARGE) {
        state = status == QBS_ERROR_NO_PICTURE ? "no_picture" : "too_large";
        picture = Py_NewRef(Py_None);
    } else {
        qbs_analysis_free(analysis);
        return QbsRaiseStatus(status);
    }
    /* N hands over each reference, also when building fails; a NULL among them fails it. */
    result = Py_BuildValue("sIINNNiN", state, width, height, picture,
                           TextOrNone(qbs_analysis_failure_kind(analysis)),
                           TextOrNone(qbs_analysis_failure_reason(analysis)),
                           qbs_analysis_open_error(analysis),
                           QbsRendering(analysis, QBS_RENDER_JSON));
    qbs_analysis_free(analysis);
    return result;
}

static PyObject* DecodePath(PyObject* self, PyObject* args) {
    Source source = {0};
    unsigned long long pixel_limit;
    (void)self;
    if (!PyArg_ParseTuple(args, "yK", &source.path, &pixel_limit)) return NULL;
    return Decode(&source, pixel_limit);
}

static PyObject* DecodeBytes(PyObject* self, PyObject* args) {
    Source source = {0};
    unsigned long long pixel_limit;
    PyObject* result;
    (void)self;
    if (!PyArg_ParseTuple(args, "yy*K", &source.name, &source.data, &pixel_limit)) return NULL;
    result = Decode(&source, pixel_limit);
    PyBuffer_Release(&source.data);
    return result;
}

static PyObject* Version(PyObject* self, PyObject* unused) {
    (void)self;
    (void)unused;
    return PyUnicode_FromString(qbs_version());
}

static PyMethodDef kMethods[] = {
    {"render_path", RenderPath, METH_VARARGS,
     "render_path(path: bytes, rendering: int, headers_only: bool) -> bytes"},
    {"render_bytes", RenderBytes, METH_VARARGS,
     "render_bytes(name: bytes, data: Buffer, rendering: int, headers_only: bool) -> bytes"},
    {"decode_path", DecodePath, METH_VARARGS, "decode_path(path: bytes, pixel_limit: int) -> tuple"},
    {"decode_bytes", DecodeBytes, METH_VARARGS,
     "decode_bytes(name: bytes, data: Buffer, pixel_limit: int) -> tuple"},
    {"load_record", QbsLoadRecord, METH_O,
     "load_record(line: bytes) -> object: json.loads(line), faster for the library's lines"},
    {"version", Version, METH_NOARGS, "version() -> str: the analysis library's version"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "quorlinbmpstats._native",
    "The analysis library's calls for the package quorlinbmpstats.", -1, kMethods,
    NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__native(void) {
    PyObject *module, *limit;
    PyTypeObject* batch = QbsBatchType();
    if (batch == NULL) return NULL;
    module = PyModule_Create(&kModule);
    if (module == NULL) return NULL;
    limit = PyLong_FromUnsignedLongLong(QBS_DEFAULT_PIXEL_LIMIT);
    if (limit == NULL || PyModule_AddIntConstant(module, "RENDER_TEXT", QBS_RENDER_TEXT) < 0 ||
        PyModule_AddIntConstant(module, "RENDER_JSON", QBS_RENDER_JSON) < 0 ||
        PyModule_AddObjectRef(module, "DEFAULT_PIXEL_LIMIT", limit) < 0 ||
        PyModule_AddType(module, batch) < 0) {
        Py_XDECREF(limit);
        Py_DECREF(module);
        return NULL;
    }
    Py_DECREF(limit);
    return module;
}
