// Reader link: USB HID over libusb, serial port over termios.
#include "PCComm.h"
#include "untRange.h"

#include <libusb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

// How a reply is collected from the IN endpoint. The HF reader may be slow
// to queue its next report, so HF reads a bounded number of reports with
// pauses; the UHF reader streams its reports back to back, so UHF reads
// without pauses and takes a failed transfer as the end of the reply.
#ifdef ULVANE_LIB
static const int HID_READ_MAX_REPORTS = REPLY_BUF_SIZE / HID_PAYLOAD_MAX;
static const bool HID_READ_PAUSES = false;
static const bool HID_READ_STOP_AT_FAILED = true;
#else
static const int HID_READ_MAX_REPORTS = 5;
static const bool HID_READ_PAUSES = true;
static const bool HID_READ_STOP_AT_FAILED = false;
#endif

struct userDevice {
    uint16_t idVendor;
    uint16_t idProduct;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bmAttributes;
    libusb_device *dev;
    libusb_device **devs;
    uint8_t bInEndpointAddress;
    uint8_t bOutEndpointAddress;
    uint8_t bInterfaceNumber;
};

static userDevice user_device;
static libusb_device_handle *g_usb_handle = nullptr;
static libusb_device_descriptor dev_desc;
// The context the open reader was found in (null: libusb's default).
static libusb_context *g_usb_context = nullptr;

// Set when an exchange did not end cleanly; the next request clears it by
// discarding the link's pending input first. Clean exchanges never set it,
// so the normal path reads nothing extra and waits no longer.
static bool g_resync_due = false;

void LinkResyncBeforeNext()
{
    g_resync_due = true;
}

// Fuzz builds hand the link every reply before it is asked for, so a pause
// or a wait for input only costs the fuzzer its speed. Normal builds wait.
#ifdef CARDGATE_FUZZING
static const bool LINK_WAITS = false;
#else
static const bool LINK_WAITS = true;
#endif

static void SleepMicros(int64_t us)
{
    if (LINK_WAITS && us > 0)
        usleep(static_cast<useconds_t>(us));
}

static void set_user_device(int VID, int PID)
{
    user_device.idVendor = static_cast<uint16_t>(VID);
    user_device.idProduct = static_cast<uint16_t>(PID);
    user_device.bInterfaceClass = HID_CLASS;
    user_device.bInterfaceSubClass = 3;
    user_device.bmAttributes = HID_TRANSFER_INTERRUPT;
    user_device.dev = nullptr;
    user_device.devs = nullptr;
}

static int init_libusb()
{
    int r = libusb_init(nullptr);
    return r < 0 ? -1 : r;
}

// Finds the first device with the wanted IDs in the default context's list;
// the list stays in user_device.devs for the caller to free.
static int get_device_descriptor(libusb_device_descriptor *desc, userDevice *ud)
{
    libusb_device **devs = nullptr;
    ssize_t cnt = libusb_get_device_list(nullptr, &devs);
    if (cnt < 0)
        return static_cast<int>(cnt);
    ud->devs = devs;
    for (ssize_t i = 0; i < cnt; i++) {
        if (libusb_get_device_descriptor(devs[i], desc) < 0)
            continue;
        if (desc->idVendor == ud->idVendor && desc->idProduct == ud->idProduct) {
            ud->dev = devs[i];
            return 0;
        }
    }
    return 0;
}

static int match_with_endpoint(const libusb_interface_descriptor *setting, userDevice *ud)
{
    bool in = false, out = false;
    for (int e = 0; e < setting->bNumEndpoints; e++) {
        const libusb_endpoint_descriptor &ep = setting->endpoint[e];
        if ((ep.bmAttributes & 3) != ud->bmAttributes)
            continue;
        if (ep.bEndpointAddress & 0x80) {
            ud->bInEndpointAddress = ep.bEndpointAddress;
            in = true;
        } else {
            ud->bOutEndpointAddress = ep.bEndpointAddress;
            out = true;
        }
    }
    return in && out ? 1 : 0;
}

static int get_device_endpoint(const libusb_device_descriptor *desc, userDevice *ud)
{
    if (!ud->dev)
        return -1;
    for (int c = 0; c < desc->bNumConfigurations; c++) {
        libusb_config_descriptor *cfg = nullptr;
        if (libusb_get_config_descriptor(ud->dev, static_cast<uint8_t>(c), &cfg) < 0)
            return -1;
        for (int i = 0; i < cfg->bNumInterfaces; i++) {
            const libusb_interface &itf = cfg->interface[i];
            for (int a = 0; a < itf.num_altsetting; a++) {
                const libusb_interface_descriptor *s = &itf.altsetting[a];
                if (s->bInterfaceClass == ud->bInterfaceClass && match_with_endpoint(s, ud)) {
                    ud->bInterfaceNumber = s->bInterfaceNumber;
                    libusb_free_config_descriptor(cfg);
                    return 0;
                }
            }
        }
        libusb_free_config_descriptor(cfg);
    }
    return -2;
}

// A kernel HID driver may hold the interface; take it over once.
static int claim(libusb_device_handle *h, int itf)
{
    if (libusb_claim_interface(h, itf) == 0)
        return 0;
    if (libusb_detach_kernel_driver(h, itf) != 0)
        return -1;
    return libusb_claim_interface(h, itf) == 0 ? 0 : -1;
}

bool HID_IsOpen()
{
    return g_usb_handle != nullptr;
}

int HID_OpenPort(int VID, int PID)
{
    set_user_device(VID, PID);
    if (init_libusb() < 0)
        return -1;
    int result = -1;
    if (get_device_descriptor(&dev_desc, &user_device) < 0 ||
        get_device_endpoint(&dev_desc, &user_device) < 0)
        goto fail;
    if (libusb_open(user_device.dev, &g_usb_handle) != 0) {
        g_usb_handle = nullptr;
        result = -2;
        goto fail;
    }
    if (claim(g_usb_handle, user_device.bInterfaceNumber) != 0) {
        libusb_close(g_usb_handle);
        g_usb_handle = nullptr;
        goto fail;
    }
    g_usb_context = nullptr;
    return 1;

fail:
    // Give back everything this open took: the list and the context.
    if (user_device.devs)
        libusb_free_device_list(user_device.devs, 1);
    user_device.devs = nullptr;
    user_device.dev = nullptr;
    libusb_exit(nullptr);
    return result;
}

int HID_ClosePort()
{
    if (!g_usb_handle)
        return 0;
    libusb_release_interface(g_usb_handle, user_device.bInterfaceNumber);
    libusb_close(g_usb_handle);
    g_usb_handle = nullptr;
    if (user_device.devs)
        libusb_free_device_list(user_device.devs, 1);
    user_device.devs = nullptr;
    user_device.dev = nullptr;
    libusb_exit(g_usb_context);
    g_usb_context = nullptr;
    return 1;
}

// Reads and drops IN reports until none is waiting (or the bound is hit).
static void hid_drain()
{
    for (int r = 0; r < HID_DRAIN_MAX_REPORTS; r++) {
        unsigned char report[HID_REPORT_SIZE];
        int transferred = 0;
        if (libusb_interrupt_transfer(g_usb_handle, user_device.bInEndpointAddress, report,
                                      HID_REPORT_SIZE, &transferred, HID_DRAIN_TIMEOUT_MS) != 0 ||
            transferred <= 0)
            break;
    }
}

int HID_WriteData(const unsigned char *Data, int DataLen)
{
    if (!g_usb_handle)
        return -1;
    if (DataLen < 0 || (DataLen > 0 && !Data))
        return -2;
    if (g_resync_due) {
        hid_drain();
        g_resync_due = false;
    }
    // A frame whose length is a multiple of 63 ends with an empty report,
    // which tells the reader the frame is complete.
    int reports = DataLen / HID_PAYLOAD_MAX + 1;
    int sent = 0;
    for (int r = 0; r < reports; r++) {
        unsigned char report[HID_REPORT_SIZE] = {0};
        int count = (r < reports - 1) ? HID_PAYLOAD_MAX : DataLen - sent;
        report[0] = static_cast<unsigned char>(count);
        if (count > 0)
            memcpy(report + 1, Data + sent, static_cast<size_t>(count));
        sent += count;
        int transferred = 0;
        if (libusb_interrupt_transfer(g_usb_handle, HID_EP_OUT, report, HID_REPORT_SIZE,
                                      &transferred, HID_TIMEOUT_MS) != 0)
            return -2;
    }
    return 1;
}

int HID_ReadData(unsigned char *Data, int &DataLen, int DelayTimes, int SleepTime)
{
    (void)DelayTimes;
    if (!g_usb_handle) {
        DataLen = 0;
        return -1;
    }
    int64_t pauseMs = SleepTime > 0 ? SleepTime : 0;
    if (HID_READ_PAUSES)
        SleepMicros(pauseMs * 100);
    int total = 0;
    // A count past the report, or a reply past the frame limit, is not a
    // reply this link can hold; its remaining reports are still read so
    // that they cannot pass for the answer to the next command.
    bool broken = false;
    // Only a reply closed by a short report has ended where the reader
    // meant it to; anything else may leave reports behind.
    bool ended = false;
    for (int r = 0; r < HID_READ_MAX_REPORTS; r++) {
        unsigned char report[HID_REPORT_SIZE] = {0};
        int transferred = 0;
        libusb_interrupt_transfer(g_usb_handle, user_device.bInEndpointAddress, report,
                                  HID_REPORT_SIZE, &transferred, HID_TIMEOUT_MS);
        if (transferred > 0) {
            int count = report[0];
            if (count > HID_PAYLOAD_MAX || total + count > FRAME_MAX)
                broken = true;
            if (!broken) {
                memcpy(Data + total, report + 1, static_cast<size_t>(count));
                total += count;
            }
            if (count < HID_PAYLOAD_MAX) {
                ended = true;
                break;
            }
        } else if (HID_READ_STOP_AT_FAILED) {
            break;
        }
        if (HID_READ_PAUSES)
            SleepMicros(pauseMs * 1000);
    }
    if (broken || !ended)
        LinkResyncBeforeNext();
    if (broken) {
        DataLen = 0;
        return -1;
    }
    DataLen = total;
    return total;
}

int HID_DecodeByte_Receive(int *ReaderID, unsigned char *Cmd, unsigned char *Status,
                           int LenIn, const unsigned char *In, unsigned char *Data)
{
    if (LenIn < HID_REPLY_OVERHEAD || LenIn > FRAME_MAX)
        return -1;
    unsigned char check = 0;
    for (int i = 0; i < LenIn; i++)
        check ^= In[i];
    if (check != 0)
        return -2;
    *ReaderID = (In[2] << 8) | In[3];
    *Cmd = In[4];
    *Status = In[5];
    int m = LenIn - HID_REPLY_OVERHEAD;
    if (m > 0)
        memcpy(Data, In + 6, static_cast<size_t>(m));
    return m;
}

int HID_GetReaderID()
{
    // Command 0x03 to address 0, which every reader answers.
    static const unsigned char request[] = {0x00, 0x06, 0x00, 0x00, 0x03, 0x05};
    if (HID_WriteData(request, sizeof request) <= 0)
        return -1;
    unsigned char in[REPLY_BUF_SIZE] = {0};
    int len = 0;
    if (HID_ReadData(in, len, 0, 100) <= 0) {
        LinkResyncBeforeNext();
        return -1;
    }
    int id = 0;
    unsigned char cmd = 0, status = 0;
    unsigned char data[REPLY_BUF_SIZE] = {0};
    int n = HID_DecodeByte_Receive(&id, &cmd, &status, len, in, data);
    if (n < 0) {
        LinkResyncBeforeNext();
        return -1;
    }
    if (status != 0)
        return 0;
    // Too short to carry an address: not a reader's answer.
    if (n < 2)
        return -1;
    return (data[0] << 8) | data[1];
}

// Opens and claims the device noted in user_device into g_usb_handle.
static bool open_and_claim()
{
    if (libusb_open(user_device.dev, &g_usb_handle) != 0) {
        g_usb_handle = nullptr;
        printf("g_usb_handle =NULL");
        fflush(stdout);
        return false;
    }
    if (claim(g_usb_handle, user_device.bInterfaceNumber) != 0) {
        libusb_close(g_usb_handle);
        g_usb_handle = nullptr;
        return false;
    }
    return true;
}

static void release_and_close()
{
    libusb_release_interface(g_usb_handle, user_device.bInterfaceNumber);
    libusb_close(g_usb_handle);
    g_usb_handle = nullptr;
}

// Notes devs[i] in user_device when it is a reader with a HID interface.
static bool is_reader(libusb_device **devs, ssize_t i)
{
    libusb_device_descriptor desc;
    if (libusb_get_device_descriptor(devs[i], &desc) < 0)
        return false;
    if (desc.idVendor != user_device.idVendor || desc.idProduct != user_device.idProduct)
        return false;
    user_device.dev = devs[i];
    user_device.devs = devs;
    return get_device_endpoint(&desc, &user_device) >= 0;
}

static void forget_device()
{
    user_device.dev = nullptr;
    user_device.devs = nullptr;
}

int HID_ScanReaderEach(int VID, int PID, ScanVisitor Visit, void *Context)
{
    // The scan reuses the one device slot; a reader left open would leak.
    HID_ClosePort();
    set_user_device(VID, PID);
    libusb_context *ctx = nullptr;
    if (libusb_init(&ctx) < 0)
        return -1;
    libusb_device **devs = nullptr;
    ssize_t cnt = libusb_get_device_list(ctx, &devs);
    if (cnt < 0) {
        libusb_exit(ctx);
        return -2;
    }
    for (ssize_t i = 0; i < cnt; i++) {
        if (!is_reader(devs, i) || !open_and_claim())
            continue;
        int id = HID_GetReaderID();
        if (Visit)
            Visit(Context, id);
        release_and_close();
    }
    forget_device();
    libusb_free_device_list(devs, 1);
    libusb_exit(ctx);
    return 1;
}

static void call_plain(void *Context, int ReaderID)
{
    CallbackFunction fn = reinterpret_cast<CallbackFunction>(Context);
    fn(ReaderID);
}

int HID_ScanReader_(int VID, int PID, CallbackFunction FindReader)
{
    return HID_ScanReaderEach(VID, PID, FindReader ? call_plain : nullptr,
                              reinterpret_cast<void *>(FindReader));
}

int HID_OpenPortwithID(int VID, int PID, int ReaderID)
{
    set_user_device(VID, PID);
    libusb_context *ctx = nullptr;
    if (libusb_init(&ctx) < 0)
        return -1;
    libusb_device **devs = nullptr;
    ssize_t cnt = libusb_get_device_list(ctx, &devs);
    if (cnt < 0) {
        libusb_exit(ctx);
        return -2;
    }
    // An address no frame can carry matches no reader: ask none.
    for (ssize_t i = 0; FitsWire(ReaderID, READER_ADDRESS_BITS) && i < cnt; i++) {
        if (!is_reader(devs, i) || !open_and_claim())
            continue;
        if (HID_GetReaderID() == ReaderID) {
            // Keep the list and the context until HID_ClosePort.
            g_usb_context = ctx;
            return ReaderID;
        }
        release_and_close();
    }
    forget_device();
    libusb_free_device_list(devs, 1);
    libusb_exit(ctx);
    return -1;
}

// ---- serial port ----

static bool baud_constant(int baude, speed_t &speed)
{
    switch (baude) {
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    default: return false;
    }
}

int uart_set(int fd, int baude, int c_flow, int bits, char parity, int stop)
{
    termios opt;
    if (tcgetattr(fd, &opt) != 0)
        return -1;
    speed_t speed;
    if (!baud_constant(baude, speed))
        return -1;
    cfsetispeed(&opt, speed);
    cfsetospeed(&opt, speed);
    opt.c_cflag |= CLOCAL | CREAD;

    // Frames are binary: no byte may be translated, stripped or taken as
    // flow control or a break.
    opt.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    switch (c_flow) {
    case 0: opt.c_cflag &= ~CRTSCTS; break;
    case 1: opt.c_cflag |= CRTSCTS; break;
    case 2: opt.c_iflag |= IXON | IXOFF | IXANY; break;
    default: return -1;
    }

    opt.c_cflag &= ~CSIZE;
    switch (bits) {
    case 5: opt.c_cflag |= CS5; break;
    case 6: opt.c_cflag |= CS6; break;
    case 7: opt.c_cflag |= CS7; break;
    case 8: opt.c_cflag |= CS8; break;
    default: return -1;
    }

    switch (parity) {
    case 'N': case 'n':
        opt.c_cflag &= ~PARENB;
        opt.c_iflag &= ~INPCK;
        break;
    case 'E': case 'e':
        opt.c_cflag |= PARENB;
        opt.c_cflag &= ~PARODD;
        opt.c_iflag |= INPCK | ISTRIP;
        break;
    case 'O': case 'o':
        opt.c_cflag |= PARENB | PARODD;
        opt.c_iflag |= INPCK | ISTRIP;
        break;
    case 'S': case 's':
        opt.c_cflag &= ~PARENB;
        opt.c_cflag &= ~CSTOPB;
        break;
    default: return -1;
    }

    switch (stop) {
    case 1: opt.c_cflag &= ~CSTOPB; break;
    case 2: opt.c_cflag |= CSTOPB; break;
    default: return -1;
    }

    opt.c_oflag &= ~OPOST;
    opt.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG | IEXTEN);
    opt.c_cc[VMIN] = 1;
    opt.c_cc[VTIME] = 0;

    tcflush(fd, TCIFLUSH);
    return tcsetattr(fd, TCSANOW, &opt) != 0 ? -1 : 0;
}

int OpenPort(int PortIndex, int Baund)
{
    if (PortIndex < 0 || PortIndex > SERIAL_PORT_MAX)
        return -1;
    char name[12];
    snprintf(name, sizeof name, "/dev/ttyS%d", PortIndex);
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fd;
    if (fcntl(fd, F_SETFL, 0) < 0) {
        close(fd);
        return -2;
    }
    if (uart_set(fd, Baund, 0, 8, 'N', 1) != 0) {
        close(fd);
        return -3;
    }
    return fd;
}

static int safe_write(int fd, const unsigned char *vptr, int n)
{
    int left = n;
    while (left > 0) {
        ssize_t w = write(fd, vptr, static_cast<size_t>(left));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        left -= static_cast<int>(w);
        vptr += w;
    }
    return n;
}

static int uart_write(int fd, const unsigned char *w_buf, int len)
{
    return safe_write(fd, w_buf, len) < 0 ? -1 : len;
}

int WriteData(int hPort, const unsigned char *Data, int DataLen)
{
    if (hPort == 0 || DataLen < 0 || (DataLen > 0 && !Data))
        return -1;
    if (g_resync_due) {
        tcflush(hPort, TCIFLUSH);
        g_resync_due = false;
    }
    return uart_write(hPort, Data, DataLen);
}

static int safe_read(int fd, unsigned char *vptr, int n)
{
    for (;;) {
        ssize_t r = read(fd, vptr, static_cast<size_t>(n));
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? -1 : static_cast<int>(r);
    }
}

static int uart_read(int fd, unsigned char *r_buf, int len)
{
    if (fd < 0 || fd >= FD_SETSIZE)
        return -1;
    fd_set rfds;
    FD_ZERO(&rfds);
    FD_SET(fd, &rfds);
    timeval tv = {LINK_WAITS ? SERIAL_WAIT_S : 0, 0};
    int s = select(fd + 1, &rfds, nullptr, nullptr, &tv);
    if (s <= 0)
        LinkResyncBeforeNext();
    if (s < 0) {
        fprintf(stderr, "select error!\n");
        return -1;
    }
    if (s == 0) {
        fprintf(stderr, "time over!\n");
        return -1;
    }
    int r = safe_read(fd, r_buf, len);
    if (r < 0) {
        LinkResyncBeforeNext();
        fprintf(stderr, "read error!\n");
        return -1;
    }
    return r;
}

int ReadData(int hPort, unsigned char *Data, int Len)
{
    if (!Data || Len <= 0)
        return -1;
    if (Len > SERIAL_READ_MAX)
        Len = SERIAL_READ_MAX;
    return uart_read(hPort, Data, Len);
}

int ClosePort(int hPort)
{
    if (hPort > 0)
        close(hPort);
    return 1;
}
