/* _native.load_record: a JSON line as the library writes it, made into Python objects as
 * json.loads makes them, in about half its time: a record's keys come again in every record, so
 * their strings are kept from one record to the next, and its numbers are read in place.
 *
 * It reads the form the library writes: compact, strings of UTF-8 without escapes, numbers, true,
 * false, null, nested at most kDeepest. Anything else (an escape, in the path of a file whose name
 * is not UTF-8 or holds a quote; a line it does not take for JSON) goes to json.loads, which
 * decides: the result is json.loads's in every case. */
#include "native.h"

#include <stdint.h>
#include <string.h>

enum { kDeepest = 32, kKeySlots = 512, kLongestKey = 40 };

/* Keys seen, by their bytes. Only touched with the GIL held. */
typedef struct {
    Py_ssize_t length;
    char bytes[kLongestKey];
    PyObject* text;
} Key;
static Key keys[kKeySlots];

typedef struct {
    const char* at;
    const char* end;
} Reader;

/* NULL without an exception: not of the form read here, for json.loads to decide. */
static PyObject* ReadValue(Reader* reader, int depth);

static void SkipSpace(Reader* reader) {
    while (reader->at < reader->end &&
           (*reader->at == ' ' || *reader->at == '\n' || *reader->at == '\r' || *reader->at == '\t')) {
        ++reader->at;
    }
}

/* The string that starts at the quote; keys come from the kept ones. */
static PyObject* ReadString(Reader* reader, int isKey) {
    const char* start = ++reader->at;
    const char* stop = start;
    Py_ssize_t length;
    while (stop < reader->end && *stop != '"') {
        if (*stop == '\\' || (unsigned char)*stop < 0x20) return NULL;
        ++stop;
    }
    if (stop == reader->end) return NULL;
    reader->at = stop + 1;
    length = stop - start;
    if (isKey && length <= kLongestKey) {
        uint32_t hash = 2166136261u;  /* FNV-1a */
        Py_ssize_t i;
        Key* key;
        for (i = 0; i < length; ++i) hash = (hash ^ (unsigned char)start[i]) * 16777619u;
        key = &keys[hash % kKeySlots];
        if (key->text != NULL && key->length == length && memcmp(key->bytes, start, (size_t)length) == 0) {
            return Py_NewRef(key->text);
        }
        if (key->text == NULL) {
            PyObject* text = PyUnicode_DecodeUTF8(start, length, NULL);
            if (text == NULL) return NULL;
            PyUnicode_InternInPlace(&text);
            key->length = length;
            memcpy(key->bytes, start, (size_t)length);
            key->text = Py_NewRef(text);
            return text;
        }
    }
    return PyUnicode_DecodeUTF8(start, length, NULL);
}

static int IsDigit(const char* at, const char* end) { return at < end && *at >= '0' && *at <= '9'; }

/* The double of a decimal whose significant digits are at most 2^53 and whose power of ten is
   at most 22: both are exact doubles, so one multiplication or division rounds the value once, as a correct
   conversion does (Clinger's fast path); the records' doubles are nearly all such. 0 for any
   other decimal, which the full conversion takes. */
static int ExactDecimal(const char* at, const char* end, double* value) {
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int negative = *at == '-';
    long long digits = 0, exponent = 0;
    int count = 0, fraction = 0, exponentNegative = 0;  /* count: significant digits */
    if (negative) ++at;
    for (; at < end && *at != 'e' && *at != 'E'; ++at) {
        if (*at == '.') {
            fraction = 1;
            continue;
        }
        if (digits == 0 && *at == '0') {
            if (fraction) --exponent;
            continue;  /* leading zeros are no significant digits */
        }
        if (++count > 18) return 0;
        digits = digits * 10 + (*at - '0');
        if (fraction) --exponent;
    }
    if (at < end) {
        long long stated = 0;
        ++at;
        if (*at == '+' || *at == '-') exponentNegative = *at++ == '-';
        for (; at < end; ++at) {
            if (stated > 1000) return 0;
            stated = stated * 10 + (*at - '0');
        }
        exponent += exponentNegative ? -stated : stated;
    }
    if (digits == 0) {
        *value = negative ? -0.0 : 0.0;
        return 1;
    }
    if (exponent < -22 || exponent > 22 || digits > (1LL << 53)) return 0;
    *value = exponent < 0 ? (double)digits / kPowers[-exponent] : (double)digits * kPowers[exponent];
    if (negative) *value = -*value;
    return 1;
}

/* A number of JSON's grammar: an int where it has neither fraction nor exponent, else a float,
   each converted as int() and float() convert its text. */
static PyObject* ReadNumber(Reader* reader) {
    const char* start = reader->at;
    const char* at = start;
    int integral = 1;
    if (at < reader->end && *at == '-') ++at;
    if (!IsDigit(at, reader->end)) return NULL;
    if (*at == '0') {
        ++at;
    } else {
        while (IsDigit(at, reader->end)) ++at;
    }
    if (at < reader->end && *at == '.') {
        integral = 0;
        ++at;
        if (!IsDigit(at, reader->end)) return NULL;
        while (IsDigit(at, reader->end)) ++at;
    }
    if (at < reader->end && (*at == 'e' || *at == 'E')) {
        integral = 0;
        ++at;
        if (at < reader->end && (*at == '+' || *at == '-')) ++at;
        if (!IsDigit(at, reader->end)) return NULL;
        while (IsDigit(at, reader->end)) ++at;
    }
    reader->at = at;
    if (integral && at - start <= 18) {
        long long value = 0;
        const char* digit = start + (*start == '-');
        for (; digit < at; ++digit) value = value * 10 + (*digit - '0');
        return PyLong_FromLongLong(*start == '-' ? -value : value);
    }
    if (!integral) {
        double value;
        if (ExactDecimal(start, at, &value)) return PyFloat_FromDouble(value);
    }
    {
        /* The converters want the text on its own, ended by a NUL. */
        char text[64];
        char* parsed = NULL;
        double value;
        if (at - start >= (Py_ssize_t)sizeof text) return NULL;
        memcpy(text, start, (size_t)(at - start));
        text[at - start] = 0;
        if (integral) return PyLong_FromString(text, NULL, 10);
        value = PyOS_string_to_double(text, &parsed, NULL);
        if (value == -1.0 && PyErr_Occurred()) return NULL;
        return PyFloat_FromDouble(value);
    }
}

static PyObject* ReadWord(Reader* reader, const char* word, PyObject* value) {
    const size_t length = strlen(word);
    if ((size_t)(reader->end - reader->at) < length || memcmp(reader->at, word, length) != 0) {
        return NULL;
    }
    reader->at += length;
    return Py_NewRef(value);
}

/* The items of an object or array, after its opening bracket, up to its closing one. */
static PyObject* ReadObject(Reader* reader, int depth) {
    PyObject* object = PyDict_New();
    if (object == NULL) return NULL;
    SkipSpace(reader);
    if (reader->at < reader->end && *reader->at == '}') {
        ++reader->at;
        return object;
    }
    for (;;) {
        PyObject *key, *value;
        int failed;
        SkipSpace(reader);
        if (reader->at == reader->end || *reader->at != '"') break;
        key = ReadString(reader, 1);
        if (key == NULL) break;
        SkipSpace(reader);
        if (reader->at == reader->end || *reader->at != ':') {
            Py_DECREF(key);
            break;
        }
        ++reader->at;
        value = ReadValue(reader, depth + 1);
        if (value == NULL) {
            Py_DECREF(key);
            break;
        }
        failed = PyDict_SetItem(object, key, value) < 0;
        Py_DECREF(key);
        Py_DECREF(value);
        if (failed) break;
        SkipSpace(reader);
        if (reader->at < reader->end && *reader->at == ',') {
            ++reader->at;
        } else if (reader->at < reader->end && *reader->at == '}') {
            ++reader->at;
            return object;
        } else {
            break;
        }
    }
    Py_DECREF(object);
    return NULL;
}

static PyObject* ReadArray(Reader* reader, int depth) {
    PyObject* array = PyList_New(0);
    if (array == NULL) return NULL;
    SkipSpace(reader);
    if (reader->at < reader->end && *reader->at == ']') {
        ++reader->at;
        return array;
    }
    for (;;) {
        PyObject* value = ReadValue(reader, depth + 1);
        int failed;
        if (value == NULL) break;
        failed = PyList_Append(array, value) < 0;
        Py_DECREF(value);
        if (failed) break;
        SkipSpace(reader);
        if (reader->at < reader->end && *reader->at == ',') {
            ++reader->at;
        } else if (reader->at < reader->end && *reader->at == ']') {
            ++reader->at;
            return array;
        } else {
            break;
        }
    }
    Py_DECREF(array);
    return NULL;
}

static PyObject* ReadValue(Reader* reader, int depth) {
    if (depth > kDeepest) return NULL;
    SkipSpace(reader);
    if (reader->at == reader->end) return NULL;
    switch (*reader->at) {
        case '{':
            ++reader->at;
            return ReadObject(reader, depth);
        case '[':
            ++reader->at;
            return ReadArray(reader, depth);
        case '"':
            return ReadString(reader, 0);
        case 't':
            return ReadWord(reader, "true", Py_True);
        case 'f':
            return ReadWord(reader, "false", Py_False);
        case 'n':
            return ReadWord(reader, "null", Py_None);
        default:
            return ReadNumber(reader);
    }
}

/* json.loads(line), for what this reader does not take. */
static PyObject* JsonLoads(PyObject* line) {
    PyObject* json = PyImport_ImportModule("json");
    PyObject* value;
    if (json == NULL) return NULL;
    value = PyObject_CallMethod(json, "loads", "O", line);
    Py_DECREF(json);
    return value;
}

PyObject* QbsLoadRecord(PyObject* self, PyObject* line) {
    char* text;
    Py_ssize_t length;
    Reader reader;
    PyObject* value;
    (void)self;
    if (!PyBytes_Check(line)) return JsonLoads(line);
    if (PyBytes_AsStringAndSize(line, &text, &length) < 0) return NULL;
    reader.at = text;
    reader.end = text + length;
    value = ReadValue(&reader, 0);
    if (value != NULL) {
        SkipSpace(&reader);
        if (reader.at == reader.end) return value;
        Py_DECREF(value);
    }
    /* Whatever stopped the reading (a form it does not read, memory, a conversion), json.loads
       reads the line again and raises what it raises. */
    PyErr_Clear();
    return JsonLoads(line);
}
