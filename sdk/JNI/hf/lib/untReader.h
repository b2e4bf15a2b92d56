// Reader control: commands addressed to the HF reader itself.
// Unless noted, each returns 1 when the reader's status byte is 0 and -1
// otherwise (also when nothing was sent, no reply came or it failed its
// checks); outputs are written only on success.
#ifndef UNTREADER_H
#define UNTREADER_H

enum {
    LED_DISPLAY_TEXT_MAX = 16, // characters of a display text that are sent
    LED_DISPLAY_DIGITS = 8,    // digits of the reader's LED display
    MEMORY_WRITE_MAX = 94,     // bytes RK_WriteReaderMemory can carry
    PARAM_MAX = 99,            // parameter bytes of commands 0x0F
    SENDCMD_PARAM_MAX = 98,    // parameter bytes of the pass-through command
    MODULE433_PARAM_SIZE = 8,
};

// The reader status byte (0 accepted) or -1. Always sent to address 0.
int ChangeBound_(int ReaderID, int NewBound);
// 1 whenever a reply decodes, whatever its status; -1 otherwise.
int RK_SetReaderID_(int OldID, int NewID);
// The address / version; 0 on a non-zero status; -1.
int RK_GetReaderID_(int ReaderID);
int Get_ReaderVersion_(int ReaderID);
// The reply data length whenever a reply decodes; the data is copied only
// when the status is 0; -1.
int GetReaderSerial_(int ReaderID, unsigned char *ReaderSerial);
int GetReaderNo_(int ReaderID, unsigned char *ReadeNo);
int Buzzer2_(int ReaderID, int Time_ON, int Time_OFF, int Cycle);
int LED2_(int ReaderID, int LEDIndex, int Time_ON, int Time_OFF, int Cycle, int LedIndexOn);
int LEDDisplay_(int ReaderID, int Alignment, const char *LEDText);
// As the others, but -2 when no reply bytes came.
int AntennaStatus_(int ReaderID, bool Status);
int SearchCardMode_(int ReaderID, int Mode);
int SearchCardMode_2(int ReaderID, int Mode, int Param);
int LFCard_ReadID_(int ReaderID, unsigned char *CardID);
int WriteFlash(int ReaderID, int AddrBegin, int DataLen, const unsigned char *DataToWrite);
int ReadFlash(int ReaderID, int AddrBegin, int DataLen, unsigned char *DataRead);
int SetParam_(int ReaderID, int Index, int ParamLen, const unsigned char *Param);
int GetParam_(int ReaderID, int Index, int ParamLen, const unsigned char *Param, int &OutLen,
              unsigned char *OutResult);
int Set433ModuleParam_(int ReaderID, const unsigned char *Param);
int Get433ModuleParam_(int ReaderID, unsigned char *Param);
int SelectAntenna_(int ReaderID, unsigned char AntennaID);
// Pass-through: TimeOut is both the second data byte and the reply window.
int SendCMD_(int ReaderID, int Mode, int TimeOut, int ParamLen, const unsigned char *Param,
             int &OutLen, unsigned char *OutResult);

#endif
