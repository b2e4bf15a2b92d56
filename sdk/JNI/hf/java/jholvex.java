// The HF reader library for Java programs: every method is a native of
// libholvex (libholvex.so on java.library.path) and returns the library's
// int result. Outputs come back through the arrays passed; an output array
// shorter than the operation's answer gets only what fits. A null array, or
// an input array shorter than what the operation reads from it (a key, a
// password, an EPC, block data, or fewer elements than a count given with
// it), fails with -1 and nothing is sent; so does a key, PSC or password
// array longer than the key.
public class jholvex {
    static {
        System.loadLibrary("holvex");
    }

    // ---- link and library level, DES ----
    public native int RK_GetDLLVersion();
    public native int DES(byte cModel, byte[] pkey, byte[] in, byte[] out);
    public native int DES3(byte cModel, byte[] pKey, byte[] pInData, byte[] pOutData);
    public native int DES3_CBC(byte cModel, byte[] pKey, byte[] pInData, byte[] pOutData, byte[] pIV);
    public native int RK_ComInitial(int PortIndex, int Bound);
    public native int RK_ComFree();
    // FindReader must have a method "public void findreader(int ReaderID)".
    public native int RK_SCANReader(Object FindReader);
    public native int RK_USBHIDInitial();
    public native int RK_USBHIDInitialEx2(int ReaderID);
    public native int RK_USBHIDFree();

    // ---- reader control ----
    public native int RK_ComNewBound(int ReaderID, int NewBound);
    public native int RK_SetReaderID(int OldID, int NewID);
    public native int RK_GetReaderID(int ReaderID);
    public native int RK_GetReaderVersion(int ReaderID);
    public native int RK_GetReaderSerial(int ReaderID, byte[] ReaderSerial);
    public native int RK_GetReaderNo(int ReaderID, byte[] ReadeNo);
    public native int RK_Buzzer(int ReaderID, int Time_ON, int Time_OFF, int Cycle);
    public native int RK_Led(int ReaderID, int LEDIndex, int Time_ON, int Time_OFF, int Cycle, int LedIndexOn);
    public native int RK_LEDDisplay(int ReaderID, int Alignment, byte[] LEDText);
    public native int RK_AntennaStatus(int ReaderID, boolean Status);
    public native int RK_SearchCardMode(int ReaderID, int Mode);
    public native int RK_SearchCardModeEx(int ReaderID, int Mode, int Param);
    public native int RK_LFCard_ReadID(int ReaderID, byte[] CardID);
    public native int RK_WriteReaderMemory(int ReaderID, int AddrBegin, int DataLen, byte[] DataToWrite);
    public native int RK_ReadReaderMemory(int ReaderID, int AddrBegin, int DataLen, byte[] DataRead);
    public native int RK_HFSelectAntenna(int ReaderID, byte AntennaID);

    // ---- ISO 14443 A and Mifare Classic ----
    public native int RK_RequestCard(int ReaderID, byte RequestMode, short[] CardType);
    public native int RK_AntiCollide(int ReaderID, byte[] LenSNO, byte[] SNO);
    public native int RK_CardSelect(int ReaderID, byte LenSNO, byte[] SNO);
    public native int RK_DownLoadKey(int ReaderID, int KeyIndex, byte[] Key);
    public native int RK_KeyDown_Authorization(int ReaderID, byte KeyMode, int BlockAddr, byte KeyIndex);
    public native int RK_KeyAuthorization(int ReaderID, byte KeyMode, int BlockAddr, byte[] Key);
    public native int RK_ReadaBlock(int ReaderID, int BlockAddr, int LenData, byte[] pData);
    public native int RK_WriteaBlock(int ReaderID, int BlockAddr, int LenData, byte[] pData);
    public native int RK_Purse_Initial(int ReaderID, int BlockAddr, int IniMoney);
    public native int RK_Purse_Read(int ReaderID, int BlockAddr, int[] Money);
    public native int RK_Purse_Decrease(int ReaderID, int BlockAddr, int Decrement);
    public native int RK_Purse_Charge(int ReaderID, int BlockAddr, int Charge);
    public native int RK_CardHalt(int ReaderID);
    public native int RK_Restore(int ReaderID, int BlockAddr);
    public native int RK_Transfer(int ReaderID, int BlockAddr);
    public native int RK_AntiCollideAndSelect(int ReaderID, byte ReturnMode, byte[] CardMem, byte[] SNLen, byte[] SN);
    public native int RK_TypeA_Reset(int ReaderID, byte Mode, byte MultiMode, int[] rtLen, byte[] pData);
    public native int RK_TypeA_COS(int ReaderID, int LenCOS, byte[] Com_COS, int[] rtLen, byte[] pData);
    public native int RK_UltraLightRead(int ReaderID, int BlockID, byte[] pData);
    public native int RK_UltraLightWrite(int ReaderID, int BlockID, byte[] pData);
    public native int RK_AntiCollide_Level(int ReaderID, int Leveln, byte[] LenSNO, byte[] SNO);
    public native int RK_SelectCard_Level(int ReaderID, int Leveln, byte[] SAK);
    public native int RK_RequestAntiandSelect(int ReaderID, int SearchMode, int RetMode, short[] ATQA, byte[] SAK, byte[] LenSNO, byte[] SNO);
    public native int RK_WriteM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int LenData, byte[] pData);
    public native int RK_ReadM1MultiBlock(int ReaderID, int StartBlock, int BlockNums, int[] LenData, byte[] pData);

    // ---- SAM slots ----
    public native int RK_SAM_ResetBaud(int ReaderID, int SAMIndex, int BaudIndex);
    public native int RK_SAM_PPSBaud(int ReaderID, int SAMIndex, int BaudIndex);
    public native int RK_SAM_PPSBaudEx(int ReaderID, int SamIndex, int BaudIndex, int Protocol);
    public native int RK_SAM_Reset(int ReaderID, int SAMIndex, int[] rtLen, byte[] pData);
    public native int RK_SAM_ResetEx(int ReaderID, int SamIndex, byte SAMVoltage, int[] rtLen, byte[] pData);
    public native int RK_SAM_COS(int ReaderID, int SAMIndex, int LenCOS, byte[] Com_COS, int[] rtLen, byte[] pData);

    // ---- ISO 15693 ----
    public native int RK_ISO15693_Inventory(int ReaderID, byte[] PData, byte[] PLen);
    public native int RK_ISO15693_Stay_Quiet(int ReaderID, byte[] PUID);
    public native int RK_ISO15693_Select(int ReaderID, byte Model, byte[] PUID);
    public native int RK_ISO15693_Reset_To_Ready(int ReaderID, byte Model, byte[] PUID);
    public native int RK_ISO15693_Read(int ReaderID, byte Model, byte[] PUID, byte StartBlockID, byte BlockNums, byte[] PData, byte[] PLen);
    public native int RK_ISO15693_Write(int ReaderID, byte Model, byte[] PUID, byte BlockID, byte DataLen, byte[] PData);
    public native int RK_ISO15693_Lock_Block(int ReaderID, byte Model, byte[] PUID, byte BlockID);
    public native int RK_ISO15693_Write_AFI(int ReaderID, byte Model, byte[] PUID, byte AFI);
    public native int RK_ISO15693_Lock_AFI(int ReaderID, byte Model, byte[] PUID);
    public native int RK_ISO15693_Write_DSFID(int ReaderID, byte Model, byte[] PUID, byte DSFID);
    public native int RK_ISO15693_Lock_DSFID(int ReaderID, byte Model, byte[] PUID);
    public native int RK_ISO15693_Get_System_Information(int ReaderID, byte Model, byte[] PUID, byte[] PData, byte[] PLen);
    public native int RK_ISO15693_Get_Block_Security(int ReaderID, byte Model, byte[] PUID, byte StartBlockID, byte BlockNums, byte[] PData, byte[] PLen);
    public native int RK_ISO15693_Multi_Inventory(int ReaderID, byte AFIEnable, byte AFI, byte[] PData, byte[] PLen);
    public native int RK_ISO15693_MultiWrite(int ReaderID, byte Model, byte[] PUID, byte BlockID, byte BlockNums, byte DataLen, byte[] PData);

    // ---- ISO 14443 B tags ----
    public native int RK_TypeB_Request(int ReaderID, byte Mode, byte[] Attrib, int[] rtLen, byte[] pData);
    public native int RK_TypeB_ResetEx(int ReaderID, byte Mode, byte[] Attrib, int[] rtLen, byte[] pData);
    public native int RK_TypeB_Reset(int ReaderID, byte Mode, int[] rtLen, byte[] pData);
    public native int RK_TypeB_COS(int ReaderID, int LenCOS, byte[] Com_COS, int[] rtLen, byte[] pData);
    public native int RK_TypeB_Halt(int ReaderID, byte[] PUPI);
    public native int RK_AT88RF020_Check(int ReaderID, byte[] Key);
    public native int RK_AT88RF020_Read(int ReaderID, int BlockID, byte[] pData);
    public native int RK_AT88RF020_Write(int ReaderID, int BlockID, byte[] pData);
    public native int RK_AT88RF020_Lock(int ReaderID, byte[] LockByte);
    public native int RK_AT88RF020_Count(int ReaderID, byte[] Signature);
    public native int RK_AT88RF020_DeSel(int ReaderID);
    public native int RK_AT88RF020_ReadMulti(int ReaderID, int BlockID, int BlockNums, int[] LenData, byte[] pData);
    public native int RK_AT88RF020_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData, byte[] pData);
    public native int RK_ST_Active(int ReaderID, byte[] ChipID);
    public native int RK_ST_DeActive(int ReaderID);
    public native int RK_SR176_GetUID(int ReaderID, byte[] UID);
    public native int RK_SR176_Read(int ReaderID, int BlockID, byte[] pData);
    public native int RK_SR176_Write(int ReaderID, int BlockID, byte[] pData);
    public native int RK_SR176_Lock(int ReaderID, byte LockByte);
    public native int RK_SR176_LockStatus(int ReaderID, byte[] LockByte);
    public native int RK_SR176_ReadMulti(int ReaderID, int BlockID, int BlockNums, int[] LenData, byte[] pData);
    public native int RK_SR176_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData, byte[] pData);
    public native int RK_SR512_Read(int ReaderID, int BlockID, byte[] pData);
    public native int RK_SR512_Write(int ReaderID, int BlockID, byte[] pData);
    public native int RK_SRIX4K_Check(int ReaderID, byte[] Key, byte[] Signature);
    public native int RK_SR512_GetUID(int ReaderID, byte[] UID);
    public native int RK_SR512_Lock(int ReaderID, short LockByte);
    public native int RK_SR512_LockStatus(int ReaderID, short[] LockByte);
    public native int RK_SR512_ReadMulti(int ReaderID, int BlockID, int BlockNums, int[] LenData, byte[] pData);
    public native int RK_SR512_WriteMulti(int ReaderID, int BlockID, int BlockNums, int LenData, byte[] pData);

    // ---- MIFARE Plus ----
    public native int RK_MFP_L0_WritePerso(int ReaderID, int Address, byte[] pData);
    public native int RK_MFP_L0_CommitPerso(int ReaderID);
    public native int RK_MFP_SwitchToLevel(int ReaderID, int DesLevel, byte[] SwitchKey);
    public native int RK_MFP_L3_Authorization(int ReaderID, int KeyMode, int BlockID, byte[] Key);
    public native int RK_MFP_L3_Read(int ReaderID, int StartBlock, int BlockNums, int[] DataLen, byte[] pData);
    public native int RK_MFP_L3_Write(int ReaderID, int StartBlock, int BlockNums, byte[] pData);
    public native int RK_MFP_L3_Purse_Initial(int ReaderID, int BlockID, int InitialValue);
    public native int RK_MFP_L3_Purse_Read(int ReaderID, int BlockID, int[] Value);
    public native int RK_MFP_L3_Purse_Charge(int ReaderID, int BlockID, int Value);
    public native int RK_MFP_L3_Purse_Decrease(int ReaderID, int BlockID, int Value);
    public native int RK_MFP_L3_Purse_Backup(int ReaderID, int BlockID, int DesBlockID);
    public native int RK_MFP_Authorization_First(int ReaderID, int AESKeyAddr, byte[] AESKey);
    public native int RK_MFP_Authorization_Follow(int ReaderID, int AESKeyAddr, byte[] AESKey);
    public native int RK_MFP_CommonRead(int ReaderID, int BlockID, int BlockNums, int[] DataLen, byte[] pData);
    public native int RK_MFP_CommonWrite(int ReaderID, int BlockID, int BlockNums, byte[] pData);

    // ---- Topaz ----
    public native int RK_TOPAZ_ReadUID(int ReaderID, byte[] HR0, byte[] HR1, int[] DataLenRet, byte[] pDataRet);
    public native int RK_TOPAZ_ReadAll(int ReaderID, byte[] UID, int[] DataLenRet, byte[] pDataRet);
    public native int RK_TOPAZ_ReadByte(int ReaderID, byte[] UID, byte BlockID, byte ByteAddr, byte[] pDataRet);
    public native int RK_TOPAZ_WriteByteAfterErase(int ReaderID, byte[] UID, byte BlockID, byte ByteAddr, byte DataWrite, byte[] pDataRet);
    public native int RK_TOPAZ_WriteByteWithoutErase(int ReaderID, byte[] UID, byte BlockID, byte ByteAddr, byte DataWrite, byte[] pDataRet);
    public native int RK_TOPAZ_ReadSegment(int ReaderID, byte[] UID, byte Segment, int[] DataLenRet, byte[] pDataRet);
    public native int RK_TOPAZ_ReadBlock(int ReaderID, byte[] UID, byte BlockID, byte[] pDataRet);
    public native int RK_TOPAZ_WriteBlockAfterErase(int ReaderID, byte[] UID, byte BlockID, byte[] DataWrite, byte[] pDataRet);
    public native int RK_TOPAZ_WriteBlockWithoutErase(int ReaderID, byte[] UID, byte BlockID, byte[] DataWrite, byte[] pDataRet);

    // ---- FeliCa ----
    public native int RK_Felica_Polling(int ReaderID, short SystemCode, byte RequestCode, byte Slot, byte[] IDM, byte[] PMm, byte[] RequestData);
    public native int RK_Felica_RequestService(int ReaderID, byte[] IDM, byte NumbersOfCode, byte[] NodeList, byte[] NodeKeyList);
    public native int RK_Felica_RequestResponse(int ReaderID, byte[] IDM, byte[] Mode);
    public native int RK_Felica_ReadWithoutEncryption(int ReaderID, byte[] IDM, byte NumberofService, byte[] ServiceCodeList, byte NumberofBlock, byte LengthofBlockList, byte[] BlockList, byte[] Status1, byte[] Status2, byte[] pBlockData);
    public native int RK_Felica_WriteWithoutEncryption(int ReaderID, byte[] IDM, byte NumberofService, byte[] ServiceCodeList, byte NumberofBlock, byte LengthofBlockList, byte[] BlockList, byte[] pBlockData, byte[] Status1, byte[] Status2);

    // ---- China resident ID card ----
    public native int RK_ChinaIDV2_RequestCardNo(int ReaderID, byte[] LengthOfCardNo, byte[] CardNo);

    // ---- NTAG ----
    public native int RK_NTag_GetVersion(int ReaderID, byte[] pData);
    public native int RK_NTag_Read(int ReaderID, int StartPage, int[] DataLen, byte[] pData);
    public native int RK_NTag_FastRead(int ReaderID, int StartPage, int EndPage, int[] DataLen, byte[] pData);
    public native int RK_NTag_Write(int ReaderID, int PageIndex, byte[] pData);
    public native int RK_NTag_CompatibleWrite(int ReaderID, int PageIndex, byte[] pData);
    public native int RK_NTag_ReadCounter(int ReaderID, int[] Counter);
    public native int RK_NTag_Password_Auth(int ReaderID, byte[] PWD, byte[] AuthResult);
    public native int RK_NTag_ReadSignature(int ReaderID, byte[] Signature);

    // ---- SLE4442 ----
    public native int RK_SLE_Reset(int ReaderID, byte[] pResetInfo);
    public native int RK_SLE_ReadMainMemory(int ReaderID, byte StartAddr, byte MemLen, byte[] MemData);
    public native int RK_SLE_WriteMainMemory(int ReaderID, byte StartAddr, byte MemLen, byte[] MemData);
    public native int RK_SLE_ReadPROM(int ReaderID, byte[] MemData);
    public native int RK_SLE_WriteProtectedDataMemory(int ReaderID, byte StartAddr, byte MemLen, byte[] MemData);
    public native int RK_SLE_ReadSecurityLogic(int ReaderID, byte[] ErrorCounter, byte[] PSC);
    public native int RK_SLE_WritePSC(int ReaderID, byte[] PSC);
    public native int RK_SLE_VerifyPSC(int ReaderID, byte[] PSC, byte[] ErrorCounter);

    // ---- Dovr display reader ----
    public native int RK_WriteFlash(int ReaderID, int BeginAddr, int len, byte[] Data);
    public native int RK_ReadFlash(int ReaderID, int BeginAddr, int BytesCount, int[] len, byte[] Data);
    public native int RK_Config_WriteFlashEx(int ReaderID, int BeginAddr, int len, byte[] Data);
    public native int RK_Config_ReadFlashEx(int ReaderID, int BeginAddr, int BytesCount, int[] len, byte[] Data);
    public native int RK_Config_Clock_Set(int ReaderID, byte[] Data);
    public native int RK_Config_Clock_Get(int ReaderID, byte[] Data);
    public native int RK_Config_TimeDisplay_Set(int ReaderID, byte Enable, byte Line, byte Column);
    public native int RK_Config_TimeDisplay_Get(int ReaderID, byte[] Enable, byte[] Line, byte[] Column);
    public native int RK_Config_DateDisplay_Set(int ReaderID, byte Enable, byte Line, byte Column);
    public native int RK_Config_DateDisplay_Get(int ReaderID, byte[] Enable, byte[] Line, byte[] Column);
    public native int RK_Config_Font_Set(int ReaderID, byte Font);
    public native int RK_Config_Font_Get(int ReaderID, byte[] Font);
    public native int RK_Config_FormPowerOn_Set(int ReaderID, byte config, byte timespan, byte width, byte height, byte line, byte column);
    public native int RK_Config_FormPowerOn_Get(int ReaderID, byte[] config, byte[] timespan, byte[] width, byte[] height, byte[] line, byte[] column);
    public native int RK_Config_FormRun_Set(int ReaderID, byte config, byte timespan, byte width, byte height, byte line, byte column);
    public native int RK_Config_FormRun_Get(int ReaderID, byte[] config, byte[] timespan, byte[] width, byte[] height, byte[] line, byte[] column);
    public native int RK_Config_TextPowerOn_Set(int ReaderID, byte len, byte[] Data);
    public native int RK_Config_TextPowerOn_Get(int ReaderID, byte[] len, byte[] Data);
    public native int RK_Config_TextRun_Set(int ReaderID, byte len, byte[] Data);
    public native int RK_Config_TextRun_Get(int ReaderID, byte[] len, byte[] Data);
    public native int RK_Config_ImagePowerOn_Set(int ReaderID, byte width, byte height, byte[] Data);
    public native int RK_Config_ImageRun_Set(int ReaderID, byte width, byte height, byte[] Data);
    public native int RK_ShowText(int ReaderID, byte Config, byte line, byte column, byte len, byte[] Data);
    public native int RK_ShowImageFromFlash(int ReaderID, byte config, byte line, byte column, byte width, byte height, int FlashAddr);
    public native int RK_ShowImage(int ReaderID, byte config, byte line, byte column, byte width, byte height, byte[] Data);
    public native int RK_ShowEnText(int ReaderID, byte Config, byte line, byte column, byte len, byte[] Data);
    public native int RK_ControlLCDBackLight(int ReaderID, byte Config, byte timespan);
    public native int RK_ClearLCDByLine(int ReaderID, byte lines);

    // ---- vetra card ----
    public native int RK_Vetra_SamReset(int ReaderID, byte SamIndex, byte[] DataLen, byte[] Data);
    public native int RK_Vetra_SamInitial(int ReaderID, byte SamIndex, byte SamPrivilege, byte[] Teminate, byte[] key, byte KeyFrom);
    public native int RK_Vetra_SamGetInfo(int ReaderID, byte SamIndex, byte[] Teminate, int[] OrderNo);
    public native int RK_Vetra_Request(int ReaderID, byte[] CardNo);
    public native int RK_Vetra_ChangeKey(int ReaderID, byte[] Oldkey, byte OldkeyFrom, byte[] Newkey, byte NewkeyFrom, byte[] CardNo);
    public native int RK_Vetra_ReadPublicFile(int ReaderID, int[] len, byte[] data);
    public native int RK_Vetra_WritePublicFile(int ReaderID, byte SamIndex, byte[] data);
    public native int RK_Vetra_ReadHolderFile(int ReaderID, byte SamIndex, int[] len, byte[] data);
    public native int RK_Vetra_WriteHolderFile(int ReaderID, byte SamIndex, byte[] data);
    public native int RK_Vetra_ReadUserFile(int ReaderID, byte SamIndex, int Addr, int Count, int[] len, byte[] data);
    public native int RK_Vetra_WriteUserFile(int ReaderID, byte SamIndex, int Addr, int Count, byte[] data);
    public native int RK_Vetra_Balance(int ReaderID, int[] Value);
    public native int RK_Vetra_Debit(int ReaderID, byte SamIndex, int Value, byte[] Date, byte[] Result);
    public native int RK_Vetra_Consume(int ReaderID, byte SamIndex, int Value, byte[] Date, byte[] Result);
    public native int RK_Vetra_Record(int ReaderID, int[] RecordLen, byte[] Record);
    public native int RK_Vetra_GetStatus(int mode);

    // ---- NDEF message (the binding's own holder) ----
    public native int RK_NDEF_Initial();
    public native int RK_NDEF_Free();
    public native int RK_NDEF_SetKey(byte[] Key);
    public native int RK_NDEF_AddRecord(byte uri, int sLen, byte[] s);
    public native int RK_NDEF_GetRecord(int Index, byte[] uri, int[] Len, byte[] s);
    public native int RK_NDEF_ClearRecords();
    public native int RK_NDEF_Save(int ReaderID);
    public native int RK_NDEF_Read(int ReaderID);
}
