/* What the parts of the extension module share: the analysis library's statuses as Python
 * exceptions, and a rendering as bytes. */
#ifndef QUORLINBMPSTATS_PYTHON_NATIVE_H
#define QUORLINBMPSTATS_PYTHON_NATIVE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <QuorlinBMPStatsAnalysis.h>

/* Raises the Python exception of a status that is not QBS_OK (MemoryError for memory that ran
   out); returns NULL for the caller to return. */
PyObject* QbsRaiseStatus(qbs_status status);

/* One rendering of an analysis as bytes, exactly as the library made it. */
PyObject* QbsRendering(const qbs_analysis* analysis, unsigned rendering);

/* Options for one rendering, with the pixels decoded or, with headers_only, not; NULL with the
   exception set. */
qbs_options* QbsRenderingOptions(unsigned rendering, int headers_only);

/* _native.load_record(line): json.loads(line), faster for the lines the library writes
   (record.c). */
PyObject* QbsLoadRecord(PyObject* self, PyObject* line);

/* The type of the many-sources analysis (batch.c), ready to add to the module. */
PyTypeObject* QbsBatchType(void);

#endif
