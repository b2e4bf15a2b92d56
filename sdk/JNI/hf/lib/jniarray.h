// Java arrays handed to the library's operations by the Java natives of both
// libraries (jholvex.cpp, julvane.cpp).
//
// The operations trust their buffers to be as large as each family states;
// a Java array may be shorter, or null. An array the operation reads from
// is taken only when it holds every element read: a shorter one fails the
// native like a null one, before anything is sent, because padding a key,
// a password or block data with zeros would put on the card a value the
// caller never meant. An output array may be shorter than the operation's
// answer: its elements are taken (Get<Type>ArrayElements) and copied into a
// zero-filled work area at least WORK elements long, the operation runs on
// that area, and when the native returns only the array's own elements are
// copied back and given back with release mode 0. It is then never overrun,
// and what the operation wrote still reaches the Java array, also when it
// failed.
//
// One Java array may be passed for two parameters (in-place ciphering). Each
// parameter then has its own work area, and a plain copy-back of the input's
// unchanged copy would undo the output's. So only the elements an operation
// changed in a work area are laid over the array's current contents.
#ifndef JNIARRAY_H
#define JNIARRAY_H

#include <jni.h>

#include <cstring>

namespace jniarray {

template <typename A> struct Calls;

template <> struct Calls<jbyteArray> {
    typedef jbyte Elem;
    // Larger than any buffer an operation fills or reads (reply data 193
    // bytes, collected replies and NDEF images 1024).
    enum { WORK = 8192 };
    static Elem *get(JNIEnv *env, jbyteArray a) { return env->GetByteArrayElements(a, nullptr); }
    static void release(JNIEnv *env, jbyteArray a, Elem *p) { env->ReleaseByteArrayElements(a, p, 0); }
    static void current(JNIEnv *env, jbyteArray a, jsize n, Elem *p) { env->GetByteArrayRegion(a, 0, n, p); }
};

template <> struct Calls<jshortArray> {
    typedef jshort Elem;
    enum { WORK = 64 };
    static Elem *get(JNIEnv *env, jshortArray a) { return env->GetShortArrayElements(a, nullptr); }
    static void release(JNIEnv *env, jshortArray a, Elem *p) { env->ReleaseShortArrayElements(a, p, 0); }
    static void current(JNIEnv *env, jshortArray a, jsize n, Elem *p) { env->GetShortArrayRegion(a, 0, n, p); }
};

template <> struct Calls<jintArray> {
    typedef jint Elem;
    enum { WORK = 64 };
    static Elem *get(JNIEnv *env, jintArray a) { return env->GetIntArrayElements(a, nullptr); }
    static void release(JNIEnv *env, jintArray a, Elem *p) { env->ReleaseIntArrayElements(a, p, 0); }
    static void current(JNIEnv *env, jintArray a, jsize n, Elem *p) { env->GetIntArrayRegion(a, 0, n, p); }
};

// One array argument for the duration of a native call. `reads` is how many
// elements the operation reads from it (0 for a pure output; a negative
// count, which the operation refuses itself, asks for none). False when the
// array is null, holds fewer than `reads` elements, or its elements could
// not be had; the native then fails with -1 without running the operation.
template <typename A>
class Elements {
public:
    typedef typename Calls<A>::Elem Elem;

    Elements(JNIEnv *env, A array, long long reads = 0) : env_(env), array_(array)
    {
        if (!array || env->ExceptionCheck())
            return;
        if (static_cast<long long>(env->GetArrayLength(array)) < reads)
            return;
        elems_ = Calls<A>::get(env, array);
        if (!elems_)
            return;
        len_ = static_cast<size_t>(env->GetArrayLength(array));
        size_t n = len_ > size_t(Calls<A>::WORK) ? len_ : size_t(Calls<A>::WORK);
        work_ = new Elem[n]();
        std::memcpy(work_, elems_, len_ * sizeof(Elem));
        taken_ = new Elem[len_ ? len_ : 1];
        std::memcpy(taken_, elems_, len_ * sizeof(Elem));
    }

    ~Elements()
    {
        if (!elems_)
            return;
        // Where the work area differs from the elements as taken, the
        // operation wrote; elsewhere keep what the array holds now (another
        // parameter's output when the array was passed twice).
        // With an exception pending (a later array could not be had) the
        // operation did not run and no JNI call but the release may follow.
        if (!env_->ExceptionCheck()) {
            Elem *now = new Elem[len_ ? len_ : 1];
            Calls<A>::current(env_, array_, static_cast<jsize>(len_), now);
            for (size_t i = 0; i < len_; i++)
                elems_[i] = work_[i] != taken_[i] ? work_[i] : now[i];
            delete[] now;
        }
        Calls<A>::release(env_, array_, elems_);
        delete[] work_;
        delete[] taken_;
    }

    Elements(const Elements &) = delete;
    Elements &operator=(const Elements &) = delete;

    explicit operator bool() const { return elems_ != nullptr; }

    // The work area as the operation's parameter type.
    template <typename T> T *as() { return reinterpret_cast<T *>(work_); }

private:
    JNIEnv *env_;
    A array_;
    Elem *elems_ = nullptr;
    size_t len_ = 0;
    // Plain new[] rather than a std container: a std template instantiated
    // here would be exported from the library despite hidden visibility.
    Elem *work_ = nullptr;
    Elem *taken_ = nullptr;
};

typedef Elements<jbyteArray> Bytes;
typedef Elements<jshortArray> Shorts;
typedef Elements<jintArray> Ints;

// A key, PSC or password array: taken only when it holds exactly `size`
// bytes. A longer one fails like a shorter one: its first bytes are not the
// key the caller meant (text given for its hex, say).
class ExactBytes : public Bytes {
public:
    ExactBytes(JNIEnv *env, jbyteArray array, jsize size)
        : Bytes(env, Holds(env, array, size) ? array : nullptr, size)
    {
    }

private:
    static bool Holds(JNIEnv *env, jbyteArray array, jsize size)
    {
        return array && !env->ExceptionCheck() && env->GetArrayLength(array) == size;
    }
};

// The Java scan: calls findreader(int) on the given object once per reader.
struct ScanTarget {
    JNIEnv *env;
    jobject target;
    jmethodID findreader;
};

// Looks up findreader "(I)V" on the object's class; false (with no Java
// exception left pending) when the object is null or has no such method.
inline bool FindScanTarget(JNIEnv *env, jobject obj, ScanTarget &out)
{
    if (!obj)
        return false;
    jclass cls = env->GetObjectClass(obj);
    jmethodID mid = cls ? env->GetMethodID(cls, "findreader", "(I)V") : nullptr;
    if (cls)
        env->DeleteLocalRef(cls);
    if (!mid) {
        env->ExceptionClear();
        return false;
    }
    out.env = env;
    out.target = obj;
    out.findreader = mid;
    return true;
}

// Scan visitor. Once a callback has thrown, later readers are still visited
// (so none is left open) but not reported: no JNI call may follow a pending
// exception, which then reaches the Java caller.
inline void VisitScanTarget(void *context, int readerID)
{
    ScanTarget *t = static_cast<ScanTarget *>(context);
    if (t->env->ExceptionCheck())
        return;
    t->env->CallVoidMethod(t->target, t->findreader, static_cast<jint>(readerID));
}

}  // namespace jniarray

#endif
