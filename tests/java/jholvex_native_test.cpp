// Java natives called through their exports from C++, where a Java program
// cannot look: the binding's NDEF message holder is its own (the NDEF
// natives and the Holvex NDEF members never see each other's records), and
// the Java scan leaves the selected link alone. The NDEF natives without
// array parameters use neither the JNI environment nor the calling object;
// the scan gets a minimal environment that answers the calls it makes.
#include <gtest/gtest.h>

#include <jni.h>

#include <cstdarg>
#include <vector>

#include "hf_fixture.h"

extern "C" {
jint Java_jholvex_RK_1NDEF_1Initial(JNIEnv *, jobject);
jint Java_jholvex_RK_1NDEF_1Free(JNIEnv *, jobject);
jint Java_jholvex_RK_1NDEF_1ClearRecords(JNIEnv *, jobject);
jint Java_jholvex_RK_1NDEF_1Save(JNIEnv *, jobject, jint ReaderID);
jint Java_jholvex_RK_1NDEF_1Read(JNIEnv *, jobject, jint ReaderID);
jint Java_jholvex_RK_1SCANReader(JNIEnv *, jobject, jobject FindReader);
}

namespace {

using hftest::kAddress;

int jInitial() { return Java_jholvex_RK_1NDEF_1Initial(nullptr, nullptr); }
int jFree() { return Java_jholvex_RK_1NDEF_1Free(nullptr, nullptr); }
int jClear() { return Java_jholvex_RK_1NDEF_1ClearRecords(nullptr, nullptr); }
int jSave(int id) { return Java_jholvex_RK_1NDEF_1Save(nullptr, nullptr, id); }
int jRead(int id) { return Java_jholvex_RK_1NDEF_1Read(nullptr, nullptr, id); }

class JavaHolder : public hftest::HfReader {
protected:
    void SetUp() override
    {
        HfReader::SetUp();
        hv.RK_NDEF_Free();
        jFree();
    }
    void TearDown() override
    {
        hv.RK_NDEF_Free();
        jFree();
        HfReader::TearDown();
    }
    void placeNtag()
    {
        auto card = emu::Emulator::makeCard("ntag213", {});
        ASSERT_TRUE(card);
        reader->place(card);
    }
    const unsigned char *text() const { return reinterpret_cast<const unsigned char *>("hi"); }
};

TEST_F(JavaHolder, EachSideMakesAndFreesOnlyItsOwnHolder)
{
    EXPECT_EQ(hv.RK_NDEF_Initial(), 1);
    EXPECT_EQ(jInitial(), 1);   // the library's holder is not the binding's
    EXPECT_EQ(jInitial(), 0);
    EXPECT_EQ(hv.RK_NDEF_Initial(), 0);

    EXPECT_EQ(jFree(), 1);
    EXPECT_EQ(jClear(), -1);
    EXPECT_EQ(jSave(kAddress), -1);
    EXPECT_EQ(jRead(kAddress), -1);
    EXPECT_EQ(hv.RK_NDEF_ClearRecords(), 1);   // still there

    EXPECT_EQ(hv.RK_NDEF_Free(), 1);
    EXPECT_EQ(jInitial(), 1);
    EXPECT_EQ(hv.RK_NDEF_ClearRecords(), -1);
    EXPECT_EQ(jClear(), 1);
}

TEST_F(JavaHolder, RecordsAddedThroughHolvexAreNotInTheJavaMessage)
{
    placeNtag();
    ASSERT_EQ(hv.RK_NDEF_Initial(), 1);
    ASSERT_EQ(hv.RK_NDEF_AddRecord(0, 2, text()), 1);
    ASSERT_EQ(jInitial(), 1);

    // The binding writes its own, empty, message over the tag...
    EXPECT_EQ(jSave(kAddress), 1);
    // ...so the tag holds no record, and the library's holder still has its one.
    unsigned char uri = 0xEE;
    int len = -1;
    unsigned char s[254];
    EXPECT_EQ(hv.RK_NDEF_GetRecord(0, &uri, &len, s), 1);
    EXPECT_EQ(hv.RK_NDEF_Read(kAddress), 0);
    EXPECT_EQ(hv.RK_NDEF_GetRecord(0, &uri, &len, s), 0);
}

TEST_F(JavaHolder, RecordsReadThroughJavaAreNotInTheLibraryMessage)
{
    placeNtag();
    ASSERT_EQ(hv.RK_NDEF_Initial(), 1);
    ASSERT_EQ(hv.RK_NDEF_AddRecord(0, 2, text()), 1);
    ASSERT_EQ(hv.RK_NDEF_Save(kAddress), 1);

    ASSERT_EQ(jInitial(), 1);
    EXPECT_EQ(jRead(kAddress), 1);   // the binding's holder now has the record
    ASSERT_EQ(hv.RK_NDEF_ClearRecords(), 1);
    unsigned char uri = 0xEE;
    int len = -1;
    unsigned char s[254];
    EXPECT_EQ(hv.RK_NDEF_GetRecord(0, &uri, &len, s), 0);
    EXPECT_EQ(uri, 0xEE);

    // Saving the cleared library message leaves the binding's record alone.
    ASSERT_EQ(hv.RK_NDEF_Save(kAddress), 1);
    EXPECT_EQ(jSave(kAddress), 1);
    EXPECT_EQ(hv.RK_NDEF_Read(kAddress), 1);
}

// ---- the Java scan and the selected link ----

// Stand-ins for the Java objects the scan touches.
int g_finder, g_class, g_method;
std::vector<int> g_found;

jclass JNICALL fakeGetObjectClass(JNIEnv *, jobject obj)
{
    return obj == reinterpret_cast<jobject>(&g_finder) ? reinterpret_cast<jclass>(&g_class) : nullptr;
}
jmethodID JNICALL fakeGetMethodID(JNIEnv *, jclass cls, const char *name, const char *sig)
{
    bool ok = cls == reinterpret_cast<jclass>(&g_class) && std::string(name) == "findreader" &&
              std::string(sig) == "(I)V";
    return ok ? reinterpret_cast<jmethodID>(&g_method) : nullptr;
}
void JNICALL fakeDeleteLocalRef(JNIEnv *, jobject) {}
jboolean JNICALL fakeExceptionCheck(JNIEnv *) { return JNI_FALSE; }
void JNICALL fakeExceptionClear(JNIEnv *) {}
void JNICALL fakeCallVoidMethodV(JNIEnv *, jobject obj, jmethodID mid, va_list args)
{
    EXPECT_EQ(obj, reinterpret_cast<jobject>(&g_finder));
    EXPECT_EQ(mid, reinterpret_cast<jmethodID>(&g_method));
    g_found.push_back(va_arg(args, jint));
}
void JNICALL fakeCallVoidMethod(JNIEnv *env, jobject obj, jmethodID mid, ...)
{
    va_list ap;
    va_start(ap, mid);
    fakeCallVoidMethodV(env, obj, mid, ap);
    va_end(ap);
}

void holvexFound(int readerID) { g_found.push_back(readerID); }

class ScanOnSerial : public hftest::HfSerialReader {
protected:
    void SetUp() override
    {
        HfSerialReader::SetUp();
        table.GetObjectClass = fakeGetObjectClass;
        table.GetMethodID = fakeGetMethodID;
        table.DeleteLocalRef = fakeDeleteLocalRef;
        table.ExceptionCheck = fakeExceptionCheck;
        table.ExceptionClear = fakeExceptionClear;
        table.CallVoidMethod = fakeCallVoidMethod;
        table.CallVoidMethodV = fakeCallVoidMethodV;
        env.functions = &table;
        g_found.clear();
    }

    JNINativeInterface_ table{};
    JNIEnv env{};
};

TEST_F(ScanOnSerial, JavaScanKeepsTheSerialLinkSelected)
{
    EXPECT_EQ(Java_jholvex_RK_1SCANReader(&env, nullptr, reinterpret_cast<jobject>(&g_finder)), 1);
    EXPECT_EQ(g_found, std::vector<int>{kAddress});   // the USB reader, asked at address 0

    port->clearReceived();
    EXPECT_EQ(hv.RK_GetReaderID(kAddress), kAddress);
    EXPECT_EQ(port->received().size(), 1u);
}

// The Holvex scan, by contrast, leaves USB HID selected with no reader open.
TEST_F(ScanOnSerial, HolvexScanSelectsUsb)
{
    EXPECT_EQ(hv.RK_SCANReader(holvexFound), 1);
    EXPECT_EQ(g_found, std::vector<int>{kAddress});
    port->clearReceived();
    EXPECT_EQ(hv.RK_GetReaderID(kAddress), -1);
    EXPECT_TRUE(port->received().empty());
}

}  // namespace
