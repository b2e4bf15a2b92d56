// The DES natives' bodies, the same in both Java bindings (jholvex.cpp and
// julvane.cpp, each compiled into its own library with its own DES code).
#ifndef JDES_H
#define JDES_H

#include <jni.h>

#include "DES3.h"
#include "jniarray.h"

namespace jdes {

// A native that got a null array, or an input array shorter than what its
// operation reads, fails without running the operation (every native of
// both bindings).
const jint kNoArray = -1;

inline jint Des(JNIEnv *env, jbyte cModel, jbyteArray pkey, jbyteArray in, jbyteArray out)
{
    jniarray::Bytes k(env, pkey, DES_KEY_SIZE), i(env, in, DES_BLOCK_SIZE), o(env, out);
    if (!k || !i || !o)
        return kNoArray;
    DES_(static_cast<unsigned char>(cModel), k.as<unsigned char>(), i.as<unsigned char>(),
         o.as<unsigned char>());
    return 1;
}

inline jint Des3(JNIEnv *env, jbyte cModel, jbyteArray pKey, jbyteArray pInData, jbyteArray pOutData)
{
    jniarray::Bytes k(env, pKey, DES3_KEY_SIZE), i(env, pInData, DES_BLOCK_SIZE), o(env, pOutData);
    if (!k || !i || !o)
        return kNoArray;
    DES3_DeOrEncrypt(static_cast<unsigned char>(cModel), k.as<unsigned char>(),
                     i.as<unsigned char>(), o.as<unsigned char>());
    return 1;
}

inline jint Des3Cbc(JNIEnv *env, jbyte cModel, jbyteArray pKey, jbyteArray pInData,
                    jbyteArray pOutData, jbyteArray pIV)
{
    jniarray::Bytes k(env, pKey, DES3_KEY_SIZE), i(env, pInData, DES_BLOCK_SIZE), o(env, pOutData),
        v(env, pIV, DES_BLOCK_SIZE);
    if (!k || !i || !o || !v)
        return kNoArray;
    DES3_CBC_DeOrEncrypt(static_cast<unsigned char>(cModel), i.as<unsigned char>(),
                         o.as<unsigned char>(), k.as<unsigned char>(), v.as<unsigned char>());
    return 1;
}

}  // namespace jdes

#endif
