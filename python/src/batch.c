/* _native.Batch: many paths analysed on threads of the library's own, which never take the GIL,
 * and handed back in the order they came.
 *
 * One Python thread both submits and collects: it fills a window of numbered slots ahead of what
 * it collects, the workers analyse the slots in the order they were filled, and next() waits,
 * with the GIL released, for the oldest. The window bounds the analyses in flight, whatever the
 * number of paths. Workers start as the jobs need them, up to the number asked for; a worker
 * that cannot start makes the run smaller, and with none at all next() analyses on its own
 * thread.
 *
 * An analysis takes some microseconds, and a thread that sleeps and is woken costs about as much,
 * so the threads meet in batches: an idle worker is woken once a batch of slots waits for it (or
 * the caller is about to wait), and the caller, once it must wait, sleeps until a batch of slots
 * is done (or all that it submitted). */
#include "native.h"

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    char* path;  /* owned until the analysis is made */
    qbs_analysis* analysis;
    qbs_status status;
    int done;
} Slot;

typedef struct {
    PyObject_HEAD
    qbs_options* options;
    unsigned rendering;
    pthread_mutex_t mutex;
    pthread_cond_t work;     /* a worker waits for a slot to analyse, or for the end */
    pthread_cond_t oldest;   /* next() waits for the oldest slot */
    Slot* slots;
    Py_ssize_t capacity;
    /* Slot numbers: filled by submit, taken by a worker, handed back by next. */
    uint64_t submitted, started, collected;
    pthread_t* threads;
    unsigned jobs, threadCount, idle;
    int startsLeft;  /* for tests: workers that may still start (-1: any), as a system refuses */
    int waiting;       /* next() sleeps until missing reaches 0 */
    uint64_t awaited;  /* the slots [collected, awaited) that next() waits for */
    uint64_t missing;  /* how many of them are not done */
    int closing;
    int ready;    /* the mutex and conditions exist */
} Batch;

/* Slots in the window for each job: enough that a worker finds work while the caller turns
   what is done into records. */
enum { kSlotsPerJob = 32, kLeastSlots = 64, kMostSlots = 2048 };
/* Slots a sleeping thread is woken for: well below the window, so that the caller converts one
   batch while the workers make the next. */
enum { kBatch = 16 };

static Slot* SlotOf(Batch* batch, uint64_t number) {
    return &batch->slots[number % (uint64_t)batch->capacity];
}

static void Analyze(Batch* batch, Slot* slot) {
    slot->status = qbs_analyze_path(slot->path, batch->options, &slot->analysis);
    free(slot->path);
    slot->path = NULL;
}

static void* Work(void* argument) {
    Batch* batch = argument;
    pthread_mutex_lock(&batch->mutex);
    for (;;) {
        uint64_t number;
        Slot* slot;
        while (!batch->closing && batch->started == batch->submitted) {
            ++batch->idle;
            pthread_cond_wait(&batch->work, &batch->mutex);
            --batch->idle;
        }
        if (batch->closing) break;
        number = batch->started++;
        slot = SlotOf(batch, number);
        pthread_mutex_unlock(&batch->mutex);
        Analyze(batch, slot);
        pthread_mutex_lock(&batch->mutex);
        slot->done = 1;
        if (batch->waiting && number < batch->awaited && --batch->missing == 0) {
            pthread_cond_signal(&batch->oldest);
        }
    }
    pthread_mutex_unlock(&batch->mutex);
    return NULL;
}

/* Called with the mutex held. The workers take a stack of 512 KiB, as bmpreport's do, rather
   than the system's default (8 MiB where that is the stack limit), which the analysis does not
   need and a limit on address space may not have room for. */
static void StartWorker(Batch* batch) {
    pthread_attr_t attributes;
    int started = 0;
    if (batch->startsLeft == 0) {
        batch->jobs = batch->threadCount;
        return;
    }
    if (batch->startsLeft > 0) --batch->startsLeft;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, 512 * 1024);
        started = pthread_create(&batch->threads[batch->threadCount], &attributes, Work, batch) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (started) {
        ++batch->threadCount;
    } else {
        /* The run goes on with the workers it has; without any, next() does the work. */
        batch->jobs = batch->threadCount;
    }
}

static int BatchInit(Batch* self, PyObject* args, PyObject* kwargs) {
    static char* keywords[] = {"jobs", "rendering", "headers_only", "starts", NULL};
    unsigned jobs, rendering;
    int headers_only, starts = -1;
    Py_ssize_t capacity;
    if (self->options != NULL) {
        PyErr_SetString(PyExc_RuntimeError, "Batch is initialised once");
        return -1;
    }
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "IIp|i", keywords, &jobs, &rendering,
                                     &headers_only, &starts)) {
        return -1;
    }
    if (jobs == 0 || jobs > 4096) {
        PyErr_SetString(PyExc_ValueError, "jobs must be between 1 and 4096");
        return -1;
    }
    capacity = (Py_ssize_t)jobs * kSlotsPerJob;
    if (capacity < kLeastSlots) capacity = kLeastSlots;
    if (capacity > kMostSlots) capacity = kMostSlots;
    self->options = QbsRenderingOptions(rendering, headers_only);
    if (self->options == NULL) return -1;
    self->slots = calloc((size_t)capacity, sizeof(Slot));
    self->threads = calloc(jobs, sizeof(pthread_t));
    if (self->slots == NULL || self->threads == NULL) {
        PyErr_NoMemory();
        return -1;
    }
    if (pthread_mutex_init(&self->mutex, NULL) != 0) {
        PyErr_SetString(PyExc_OSError, "cannot make a mutex");
        return -1;
    }
    if (pthread_cond_init(&self->work, NULL) != 0) {
        pthread_mutex_destroy(&self->mutex);
        PyErr_SetString(PyExc_OSError, "cannot make a condition variable");
        return -1;
    }
    if (pthread_cond_init(&self->oldest, NULL) != 0) {
        pthread_cond_destroy(&self->work);
        pthread_mutex_destroy(&self->mutex);
        PyErr_SetString(PyExc_OSError, "cannot make a condition variable");
        return -1;
    }
    self->ready = 1;
    self->capacity = capacity;
    self->rendering = rendering;
    self->jobs = jobs;
    self->startsLeft = starts;
    return 0;
}

static int Ready(Batch* self) {
    if (self->ready && !self->closing) return 1;
    PyErr_SetString(PyExc_ValueError, self->ready ? "the batch is closed" : "Batch not initialised");
    return 0;
}

static PyObject* BatchSubmit(Batch* self, PyObject* argument) {
    char* text;
    Py_ssize_t length;
    char* path;
    Slot* slot;
    if (!Ready(self)) return NULL;
    if (PyBytes_AsStringAndSize(argument, &text, &length) < 0) return NULL;
    if (memchr(text, 0, (size_t)length) != NULL) {
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        return NULL;
    }
    if (self->submitted - self->collected == (uint64_t)self->capacity) {
        PyErr_SetString(PyExc_RuntimeError, "the window is full: collect with next() first");
        return NULL;
    }
    path = malloc((size_t)length + 1);
    if (path == NULL) return PyErr_NoMemory();
    memcpy(path, text, (size_t)length + 1);
    pthread_mutex_lock(&self->mutex);
    slot = SlotOf(self, self->submitted);
    slot->path = path;
    slot->analysis = NULL;
    slot->done = 0;
    ++self->submitted;
    if (self->idle > 0) {
        if (self->submitted - self->started >= kBatch) pthread_cond_signal(&self->work);
    } else if (self->threadCount < self->jobs &&
               (self->threadCount == 0 || self->submitted - self->started >= kBatch)) {
        StartWorker(self);
    }
    pthread_mutex_unlock(&self->mutex);
    Py_RETURN_NONE;
}

/* Waits, with the GIL released, until the oldest slot and those after it up to a batch (or all
   submitted) are done; -1 when a signal handler raised (Ctrl-C), which is looked at ten times a
   second. */
static int AwaitOldest(Batch* self, Slot* slot) {
    for (;;) {
        int done;
        Py_BEGIN_ALLOW_THREADS
        struct timespec until;
        uint64_t number;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 100 * 1000 * 1000;
        if (until.tv_nsec >= 1000 * 1000 * 1000) {
            until.tv_nsec -= 1000 * 1000 * 1000;
            ++until.tv_sec;
        }
        pthread_mutex_lock(&self->mutex);
        /* Whatever waits goes to the workers now. */
        if (self->idle > 0 && self->started != self->submitted) {
            pthread_cond_broadcast(&self->work);
        }
        self->awaited = self->submitted - self->collected > kBatch ? self->collected + kBatch
                                                                    : self->submitted;
        self->missing = 0;
        for (number = self->collected; number != self->awaited; ++number) {
            self->missing += !SlotOf(self, number)->done;
        }
        self->waiting = 1;
        while (self->missing > 0) {
            if (pthread_cond_timedwait(&self->oldest, &self->mutex, &until) == ETIMEDOUT) break;
        }
        self->waiting = 0;
        done = slot->done;
        pthread_mutex_unlock(&self->mutex);
        Py_END_ALLOW_THREADS
        if (done) return 0;
        if (PyErr_CheckSignals() < 0) return -1;
    }
}

static PyObject* BatchNext(Batch* self, PyObject* unused) {
    Slot* slot;
    int alone, ready;
    PyObject* text;
    (void)unused;
    if (!Ready(self)) return NULL;
    if (self->collected == self->submitted) {
        PyErr_SetString(PyExc_RuntimeError, "nothing submitted to collect");
        return NULL;
    }
    slot = SlotOf(self, self->collected);
    pthread_mutex_lock(&self->mutex);
    alone = self->threadCount == 0;
    if (alone) ++self->started;  /* no worker: this is the oldest, and nobody else takes it */
    ready = slot->done;
    pthread_mutex_unlock(&self->mutex);
    if (!ready && alone) {
        Py_BEGIN_ALLOW_THREADS
        Analyze(self, slot);
        Py_END_ALLOW_THREADS
        slot->done = 1;
    } else if (!ready && AwaitOldest(self, slot) < 0) {
        return NULL;
    }
    text = slot->status == QBS_OK ? QbsRendering(slot->analysis, self->rendering)
                                  : QbsRaiseStatus(slot->status);
    qbs_analysis_free(slot->analysis);
    slot->analysis = NULL;
    pthread_mutex_lock(&self->mutex);
    ++self->collected;
    pthread_mutex_unlock(&self->mutex);
    return text;
}

/* Stops the workers after the analyses they are making, and drops what was not collected. */
static void Close(Batch* self) {
    unsigned i;
    uint64_t number;
    if (!self->ready || self->closing) return;
    pthread_mutex_lock(&self->mutex);
    self->closing = 1;
    pthread_cond_broadcast(&self->work);
    pthread_mutex_unlock(&self->mutex);
    Py_BEGIN_ALLOW_THREADS
    for (i = 0; i < self->threadCount; ++i) pthread_join(self->threads[i], NULL);
    Py_END_ALLOW_THREADS
    for (number = self->collected; number != self->submitted; ++number) {
        Slot* slot = SlotOf(self, number);
        free(slot->path);
        qbs_analysis_free(slot->analysis);
        slot->path = NULL;
        slot->analysis = NULL;
    }
    self->collected = self->submitted;
}

static PyObject* BatchClose(Batch* self, PyObject* unused) {
    (void)unused;
    Close(self);
    Py_RETURN_NONE;
}

static PyObject* BatchCapacity(Batch* self, void* closure) {
    (void)closure;
    return PyLong_FromSsize_t(self->capacity);
}

static void BatchDealloc(Batch* self) {
    Close(self);
    if (self->ready) {
        pthread_cond_destroy(&self->oldest);
        pthread_cond_destroy(&self->work);
        pthread_mutex_destroy(&self->mutex);
    }
    free(self->slots);
    free(self->threads);
    qbs_options_free(self->options);
    Py_TYPE(self)->tp_free((PyObject*)self);
}

static PyMethodDef kBatchMethods[] = {
    {"submit", (PyCFunction)BatchSubmit, METH_O,
     "submit(path: bytes): analyse the path; at most capacity not yet collected"},
    {"next", (PyCFunction)BatchNext, METH_NOARGS,
     "next() -> bytes: the rendering of the oldest path not yet collected"},
    {"close", (PyCFunction)BatchClose, METH_NOARGS,
     "close(): stop the workers and drop what was not collected"},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef kBatchGetSet[] = {
    {"capacity", (getter)BatchCapacity, NULL, "how many paths may wait to be collected", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject kBatchType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "quorlinbmpstats._native.Batch",
    .tp_basicsize = sizeof(Batch),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Batch(jobs, rendering, headers_only, starts=-1): paths analysed on jobs threads, "
              "in order; starts, for tests: at most that many threads start",
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)BatchInit,
    .tp_dealloc = (destructor)BatchDealloc,
    .tp_methods = kBatchMethods,
    .tp_getset = kBatchGetSet,
};

PyTypeObject* QbsBatchType(void) {
    return PyType_Ready(&kBatchType) < 0 ? NULL : &kBatchType;
}
