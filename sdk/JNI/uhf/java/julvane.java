// The UHF reader library for Java programs: every method is a native of
// libulvane (libulvane.so on java.library.path) and returns the library's
// int result. Outputs come back through the arrays passed; an output array
// shorter than the operation's answer gets only what fits. A null array, or
// an input array shorter than what the operation reads from it (a key, a
// password, an EPC, block data, or fewer elements than a count given with
// it), fails with -1 and nothing is sent.
public class julvane {
    static {
        System.loadLibrary("ulvane");
    }

    // ---- DES and triple DES ----
    public native int DES(byte cModel, byte[] pkey, byte[] in, byte[] out);
    public native int DES3(byte cModel, byte[] pKey, byte[] pInData, byte[] pOutData);
    public native int DES3_CBC(byte cModel, byte[] pKey, byte[] pInData, byte[] pOutData, byte[] pIV);

    // ---- link ----
    // FindReader must have a method "public void findreader(int ReaderID)".
    public native int RK_SCANReader(Object FindReader);
    public native int RK_USBHIDInitial();
    public native int RK_USBHIDInitialEx2(int ReaderID);
    public native int RK_USBHIDFree();

    // ---- reader control ----
    public native int RK_SetReaderID(int OldID, int NewID);
    public native int RK_GetReaderID(int ReaderID);
    public native int RK_GetReaderVersion(int ReaderID);
    public native int RK_GetReaderSerial(int ReaderID, byte[] ReaderSerial);
    public native int RK_GetReaderNo(int ReaderID, byte[] ReadeNo);
    public native int RK_Buzzer(int ReaderID, byte Time_ON, byte Time_OFF, byte Cycle);
    public native int RK_Led(int ReaderID, byte LEDIndex, byte Time_ON, byte Time_OFF, byte Cycle, byte LedIndexOn);

    // ---- RF power and inventory threshold ----
    public native int RK_GetPower(int ReaderID);
    public native int RK_SetPower(int ReaderID, int Power);
    public native int RK_GetInventoryThreshold(int ReaderID);
    public native int RK_SetInventoryThreshold(int ReaderID, int Threshold);

    // ---- EPC Gen 2 tags ----
    public native int RK_G2_Inventory(int ReaderID, boolean GetEPC, int AddrTID, int LenTID, int[] TagsNum, int[] DataLen, byte[] EPC);
    public native int RK_G2_Read(int ReaderID, int EPCLen, byte[] EPC, byte MemType, byte StartPos, byte ReadLen, int Password, int[] G2DataLen, byte[] G2Data);
    public native int RK_G2_Write(int ReaderID, int EPCLen, byte[] EPC, byte MemType, byte StartPos, int Password, int G2DataLen, byte[] G2Data);
    public native int RK_G2_WriteEPC(int ReaderID, int EPCLen, byte[] EPC, int Password);
    public native int RK_G2_KillTag(int ReaderID, int EPCLen, byte[] EPC, int Password);
    public native int RK_G2_SetProtected(int ReaderID, int EPCLen, byte[] EPC, byte Protect, byte ProtectMode, int Password);
    public native int RK_G2_Earse(int ReaderID, int EPCLen, byte[] EPC, byte MemType, byte StartPos, byte Nums, int Password);
    public native int RK_G2_SetReadProtectedWithEPC(int ReaderID, int EPCLen, byte[] EPC, int Password);
    public native int RK_G2_SetReadProtected(int ReaderID, int Password);
    public native int RK_G2_SetUnlockReadProtected(int ReaderID, int Password);
    public native int RK_G2_TestReadProtected(int ReaderID, int[] ReadProtected);
    public native int RK_G2_SetEASAlert(int ReaderID, int EPCLen, byte[] EPC, int Password, byte EAS);
    public native int RK_G2_TestEASAlert(int ReaderID, byte[] EAS);
    public native int RK_G2_LockUser(int ReaderID, int EPCLen, byte[] EPC, int Password, byte UserAddr);
}
