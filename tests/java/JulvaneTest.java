import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

// The UHF natives against an emulated UHF reader at address 1.
public class JulvaneTest {
    private final julvane uhf = new julvane();
    private static final byte[] EPC = EmuControl.bytes("e2000000000000000000aaaa");

    @Before
    public void setUp() {
        uhf.RK_USBHIDFree();
        EmuControl.run("reset");
        EmuControl.run("reader add uhf 1");
        assertEquals(1, uhf.RK_USBHIDInitial());
        EmuControl.run("log clear");
    }

    @After
    public void tearDown() {
        uhf.RK_USBHIDFree();
    }

    private static List<String> requests() {
        return EmuControl.requests("uhf", 0);
    }

    // Module packets carried by reader command 0xF7 with this module command.
    private static int modulePackets(String command) {
        int n = 0;
        for (String f : requests())
            if (f.startsWith("f7bb00" + command, 8))
                n++;
        return n;
    }

    @Test
    public void buzzerFrameCarriesTheThreeBytes() {
        assertEquals(1, uhf.RK_Buzzer(1, (byte) 1, (byte) 2, (byte) 3));
        assertEquals(Arrays.asList("00090001060102030e"), requests());
    }

    @Test
    public void readHandsBackTagMemoryInTheArrays() {
        EmuControl.run("place uhf 0 gen2 epc=E2000000000000000000AAAA user=0102030405060708");
        int[] len = {-1};
        byte[] data = new byte[16];
        assertTrue(uhf.RK_G2_Read(1, 12, EPC, (byte) 3, (byte) 0, (byte) 8, 0, len, data) > 0);   // bytes, not words
        assertEquals(8, len[0]);
        assertEquals("0102030405060708", EmuControl.hex(data, 0, 8));
        assertEquals(1, modulePackets("39"));   // a read that succeeds is not repeated
    }

    @Test
    public void readOfAnAbsentTagRunsTwice() {
        int[] len = {-1};
        byte[] data = new byte[16];
        int r = uhf.RK_G2_Read(1, 12, EPC, (byte) 3, (byte) 0, (byte) 4, 0, len, data);
        assertTrue(r <= 0);
        assertEquals(-1, len[0]);   // nothing written on failure
        assertEquals(2, modulePackets("39"));
    }

    // No tag answers the read that confirms the tag, so no change goes out;
    // the write and the EPC write try twice, the kill once.
    @Test
    public void changesToAnAbsentTagAreNotSent() {
        byte[] four = EmuControl.bytes("cafe0102");
        assertTrue(uhf.RK_G2_Write(1, 12, EPC, (byte) 3, (byte) 2, 0, 4, four) <= 0);
        assertEquals(2, modulePackets("39"));
        assertEquals(0, modulePackets("49"));
        // The EPC write starts with an inventory, and repeats it.
        assertTrue(uhf.RK_G2_WriteEPC(1, 12, EPC, 0) <= 0);
        assertEquals(2, modulePackets("22"));
        EmuControl.run("log clear");
        assertTrue(uhf.RK_G2_KillTag(1, 12, EPC, 0x87654321) <= 0);
        assertEquals(1, modulePackets("39"));
        assertEquals(0, modulePackets("65"));
    }

    @Test
    public void writeReachesTheTagAndKillSendsTheKillCommand() {
        EmuControl.run("place uhf 0 gen2 epc=E2000000000000000000AAAA user=0000000000000000 killpw=87654321");
        byte[] four = EmuControl.bytes("cafe0102");
        assertTrue(uhf.RK_G2_Write(1, 12, EPC, (byte) 3, (byte) 2, 0, 4, four) > 0);   // from word 1
        assertTrue(EmuControl.run("get uhf 0 0 user").get(0).startsWith("0000cafe01020000"));

        EmuControl.run("log clear");
        assertEquals(1, uhf.RK_G2_KillTag(1, 12, EPC, 0x87654321));
        assertEquals(1, modulePackets("65"));
        assertEquals(Arrays.asList("1"), EmuControl.run("get uhf 0 0 killed"));
    }

    // The natives share the API class's checks. A write whose answer was
    // lost is judged by the TID of the tag that answers by the new EPC: A's,
    // so it landed, and nothing is written again by A's old EPC, which B's
    // begins with.
    @Test
    public void epcWriteWhoseAnswerWasLostIsJudgedByTheTid() {
        EmuControl.run("place uhf 0 gen2 epc=E200001122334455");
        EmuControl.run("place uhf 0 gen2 epc=E20000112233445566778899 inventory=0");
        // inventory, selection, confirming read, TID read
        EmuControl.run("module uhf 0 lost after=5");
        assertEquals(1, uhf.RK_G2_WriteEPC(1, 8, EmuControl.bytes("deadbeef00000001"), 0));
        assertEquals(Arrays.asList("deadbeef00000001"), EmuControl.run("get uhf 0 0 epc"));
        assertEquals(Arrays.asList("e20000112233445566778899"), EmuControl.run("get uhf 0 1 epc"));
        assertEquals(1, modulePackets("49"));
        assertEquals(3, modulePackets("39"));
    }

    // With B first, the read before the change shows B: nothing is written,
    // though B's TID, of two words, is too short to judge a renaming write by.
    @Test
    public void aChangeTheNamedTagWouldNotTakeIsNotSent() {
        EmuControl.run("place uhf 0 gen2 epc=E20000112233445566778899 tid=E2801105 inventory=0");
        EmuControl.run("place uhf 0 gen2 epc=E200001122334455");
        assertEquals(-256, uhf.RK_G2_WriteEPC(1, 8, EmuControl.bytes("deadbeef00000001"), 0));
        assertEquals(-256, uhf.RK_G2_KillTag(1, 8, EmuControl.bytes("e200001122334455"), 0x87654321));
        assertEquals(Arrays.asList("e20000112233445566778899"), EmuControl.run("get uhf 0 0 epc"));
        assertEquals(Arrays.asList("e200001122334455"), EmuControl.run("get uhf 0 1 epc"));
        assertEquals(0, modulePackets("49"));
        assertEquals(0, modulePackets("65"));
    }

    // The natives reach the same checks as the API class: an odd byte
    // position or length and a lock area past user memory are refused with
    // nothing sent; the even neighbour goes out.
    @Test
    public void oddPositionsLengthsAndUnknownAreasAreRefusedUnsent() {
        EmuControl.run("place uhf 0 gen2 epc=E2000000000000000000AAAA user=0102030405060708");
        byte[] four = EmuControl.bytes("cafe0102");
        int[] len = {-1};
        byte[] data = new byte[8];
        assertEquals(-1, uhf.RK_G2_Write(1, 12, EPC, (byte) 3, (byte) 3, 0, 4, four));
        assertEquals(-1, uhf.RK_G2_Read(1, 12, EPC, (byte) 3, (byte) 1, (byte) 4, 0, len, data));
        assertEquals(-1, uhf.RK_G2_Earse(1, 12, EPC, (byte) 3, (byte) 2, (byte) 3, 0));
        assertEquals(-1, uhf.RK_G2_SetProtected(1, 12, EPC, (byte) 5, (byte) 1, 0));
        assertTrue(requests().isEmpty());
        assertEquals(-1, len[0]);
        assertTrue(EmuControl.run("get uhf 0 0 user").get(0).startsWith("0102030405060708"));

        assertEquals(1, uhf.RK_G2_Earse(1, 12, EPC, (byte) 3, (byte) 2, (byte) 2, 0));
        assertTrue(EmuControl.run("get uhf 0 0 user").get(0).startsWith("0102000005060708"));
    }

    private interface EpcCall {
        int run(byte[] epc, int epcLen);
    }

    // Everything a tag command can change on card `i`.
    private static String tagState(int i) {
        StringBuilder s = new StringBuilder();
        for (String key : new String[] {"epcbank", "user", "killed", "eas", "readprotected",
                                        "lock.user", "permalock.0"})
            s.append(EmuControl.run("get uhf 0 " + i + " " + key).get(0)).append('/');
        return s.toString();
    }

    // An EPC is whole words, so an odd EPCLen names no tag: the natives that
    // address a tag by its EPC refuse it with nothing sent, though tag B's EPC
    // begins with those bytes. Beside it, B's whole EPC reaches B.
    @Test
    public void oddEpcLengthsNameNoTagAndAreRefusedUnsent() {
        String pws = " accesspw=01020304 killpw=87654321";
        EmuControl.run("place uhf 0 gen2 epc=E20000112233445566778899 user=bbbbbbbb" + pws);
        EmuControl.run("place uhf 0 gen2 epc=E200001122334455 user=aaaaaaaa" + pws);
        String a = tagState(1), b = tagState(0);
        byte[] epcB = EmuControl.bytes("e20000112233445566778899");
        int pw = 0x01020304;
        int[] len = {-1};
        byte[] data = new byte[4];
        EpcCall[] calls = {
            (e, n) -> uhf.RK_G2_Read(1, n, e, (byte) 3, (byte) 0, (byte) 4, pw, len, data),
            (e, n) -> uhf.RK_G2_Write(1, n, e, (byte) 3, (byte) 0, pw, 2, EmuControl.bytes("1234")),
            (e, n) -> uhf.RK_G2_Earse(1, n, e, (byte) 3, (byte) 0, (byte) 2, pw),
            (e, n) -> uhf.RK_G2_SetProtected(1, n, e, (byte) 4, (byte) 2, pw),
            (e, n) -> uhf.RK_G2_KillTag(1, n, e, 0x87654321),
            (e, n) -> uhf.RK_G2_SetEASAlert(1, n, e, pw, (byte) 1),
            (e, n) -> uhf.RK_G2_LockUser(1, n, e, pw, (byte) 0),
            (e, n) -> uhf.RK_G2_SetReadProtectedWithEPC(1, n, e, pw),
        };
        for (int i = 0; i < calls.length; i++)
            for (int n = 1; n < 12; n += 2)
                assertEquals("call " + i + ", EPCLen " + n, -1, calls[i].run(epcB, n));
        assertTrue(requests().isEmpty());
        assertEquals(-1, len[0]);
        assertEquals(a, tagState(1));
        assertEquals(b, tagState(0));

        assertEquals(1, calls[5].run(epcB, 12));
        assertEquals(Arrays.asList("1"), EmuControl.run("get uhf 0 0 eas"));
        assertEquals(a, tagState(1));
    }

    @Test
    public void inventoryFillsCountsAndEpc() {
        EmuControl.run("place uhf 0 gen2 epc=E2000000000000000000AAAA");
        int[] tags = {0};
        int[] len = {0};
        byte[] epc = new byte[64];
        assertTrue(uhf.RK_G2_Inventory(1, true, 0, 0, tags, len, epc) > 0);
        assertEquals(1, tags[0]);
        assertEquals(12, epc[0]);
        assertEquals("e2000000000000000000aaaa", EmuControl.hex(epc, 1, 13));
    }

    static final class Finder {
        final List<Integer> found = new ArrayList<>();

        public void findreader(int readerID) {
            found.add(readerID);
        }
    }

    @Test
    public void scanReportsUhfReadersOnlyAndOpenByAddressPicksOne() {
        uhf.RK_USBHIDFree();
        EmuControl.run("reader add uhf 9");
        Finder f = new Finder();
        assertEquals(1, uhf.RK_SCANReader(f));
        assertEquals(Arrays.asList(1, 9), f.found);   // the HF reader at 0 is not one

        assertEquals(9, uhf.RK_USBHIDInitialEx2(9));
        EmuControl.run("log clear");
        assertEquals(1, uhf.RK_Buzzer(9, (byte) 1, (byte) 1, (byte) 1));
        assertTrue(EmuControl.requests("uhf", 0).isEmpty());
        assertEquals(1, EmuControl.requests("uhf", 1).size());
        // Any open reader is closed first; no reader has address 4.
        assertEquals(-1, uhf.RK_USBHIDInitialEx2(4));
        assertEquals(-1, uhf.RK_Buzzer(9, (byte) 1, (byte) 1, (byte) 1));
    }

    @Test
    public void powerAndThresholdRoundTrip() {
        assertEquals(1, uhf.RK_SetPower(1, 2600));
        assertEquals(2600, uhf.RK_GetPower(1));
        assertEquals(1, uhf.RK_SetInventoryThreshold(1, 55));
        assertEquals(55, uhf.RK_GetInventoryThreshold(1));
    }
}
