// Port discovery against fake sysfs trees in a temporary folder: which ttys are ports, their
// descriptions, the numbers the port table gives and keeps, hand-added ports, order and limits.
#include "OrdinaryUser.h"
#include "PtyPair.h"
#include "SerialTestSupport.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialGlobals.h"
#include "serial/posix/PortTable.h"
#include "serial/posix/PortWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A sysfs tree and a /dev tree as Linux lays them out, reduced to what discovery reads.
class FakeSystem {
public:
    FakeSystem() {
        fs::create_directories(sys() + "/class/tty");
        fs::create_directories(sys() + "/devices");
        roots.sysRoot = sys();
        roots.devRoot = dev();
        roots.portTablePath = table();
    }
    std::string sys() const { return folder.file("sys"); }
    std::string dev() const { return folder.file("dev"); }
    std::string table() const { return folder.file("ports.conf"); }

    // A tty without hardware (a virtual console).
    void addVirtual(const std::string& tty) const { fs::create_directories(ttyEntry(tty)); }

    // A USB serial converter (ttyUSBn below its interface) or an ACM modem (the interface
    // itself is the tty's device). byId: the name of its /dev/serial/by-id link, or empty.
    void addUsb(const std::string& tty, const std::string& usbDevice, const std::string& product,
                const std::string& interfaceText, const std::string& driver,
                const std::string& byId = "") const {
        const std::string device = sys() + "/devices/pci0000:00/usb1/" + usbDevice;
        const std::string interface = device + "/" + usbDevice + ":1.0";
        fs::create_directories(interface);
        if (!product.empty()) {
            WriteBytes(device + "/product", product + "\n");
        }
        if (!interfaceText.empty()) {
            WriteBytes(interface + "/interface", interfaceText + "\n");
        }
        const bool acm = tty.starts_with("ttyACM");
        const std::string ttyDevice = acm ? interface : interface + "/" + tty;
        fs::create_directories(ttyDevice);
        linkDriver(ttyDevice, acm ? "usb" : "usb-serial", driver);
        attach(tty, ttyDevice);
        if (!byId.empty()) {
            fs::create_directories(dev() + "/serial/by-id");
            fs::create_directory_symlink("../../" + tty, dev() + "/serial/by-id/" + byId);
        }
    }

    // An on-board UART behind the serial-base bus, as kernels from 6.5 show it.
    void addUart(const std::string& tty, const std::string& type) const {
        const std::string controller = sys() + "/devices/platform/serial8250";
        const std::string port = controller + "/serial8250:0/serial8250:0." + tty.substr(4);
        fs::create_directories(port);
        linkDriver(controller, "platform", "serial8250");
        linkDriver(controller + "/serial8250:0", "serial-base", "ctrl");
        linkDriver(port, "serial-base", "port");
        attach(tty, port);
        WriteBytes(ttyEntry(tty) + "/type", type + "\n");
    }

    void remove(const std::string& tty) const {
        fs::remove_all(ttyEntry(tty));
        if (fs::exists(dev() + "/serial/by-id")) {
            for (const auto& link : fs::directory_iterator(dev() + "/serial/by-id")) {
                if (fs::read_symlink(link.path()).filename() == tty) {
                    fs::remove(link.path());
                }
            }
        }
    }

    PortList discover() const {
        PortList list;
        EXPECT_TRUE(DiscoverPortList(roots, list));
        return list;
    }

    TempFolder folder;
    DiscoveryRoots roots;

private:
    std::string ttyEntry(const std::string& tty) const { return sys() + "/class/tty/" + tty; }
    void attach(const std::string& tty, const std::string& device) const {
        fs::create_directories(ttyEntry(tty));
        fs::create_directory_symlink(device, ttyEntry(tty) + "/device");
    }
    void linkDriver(const std::string& device, const std::string& bus,
                    const std::string& driver) const {
        const std::string busDir = sys() + "/bus/" + bus;
        fs::create_directories(busDir + "/drivers/" + driver);
        if (!fs::is_symlink(device + "/subsystem")) {
            fs::create_directory_symlink(busDir, device + "/subsystem");
            fs::create_directory_symlink(busDir + "/drivers/" + driver, device + "/driver");
        }
    }
};

std::vector<std::string> Names(const PortList& list) {
    return {list.names.begin(), list.names.begin() + list.count};
}
std::vector<std::string> Descriptions(const PortList& list) {
    return {list.descriptions.begin(), list.descriptions.begin() + list.count};
}

using Texts = std::vector<std::string>;

} // namespace

TEST(ExtractComName, FindsTheFirstBracketedComName) {
    struct Case {
        const char* description;
        const char* name;
    };
    const Case cases[] = {
        {"USB Serial Port (COM12)", "COM12"},
        {"Communications Port (COM1)", "COM1"},
        {"Adapter (COMx) (COM5)", "COMx"},
        {"Port (COM100)", ""},
        {"Port (COM", ""},
        {"Port (COM7", ""},
        {"usb com port", ""},
        {"Port COM3", ""},
        {"(COM)(COM4)", "COM4"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractComName(c.description), c.name) << c.description;
    }
}

TEST(ExtractComName, LooksOnlyAtTheFirst256Characters) {
    const std::string pad249(249, '.');
    EXPECT_EQ(ExtractComName(pad249 + "(COM7)"), "COM7") << "position 249 is the last tried";
    EXPECT_EQ(ExtractComName(pad249 + ".(COM7)"), "");
    // Characters, not bytes: a device text in another script takes two or three bytes a letter.
    std::string accents249;
    for (int i = 0; i < 249; ++i) {
        accents249 += "\u00e9";
    }
    EXPECT_EQ(ExtractComName(accents249 + "(COM7)"), "COM7");
    EXPECT_EQ(ExtractComName(accents249 + ".(COM7)"), "");
    EXPECT_EQ(ExtractComName("\u30b7\u30ea\u30a2\u30eb (COM\u00e9)"), "COM\u00e9");
    EXPECT_EQ(ExtractComName("Port (COM\u00e91)"), "COM\u00e91");
}

TEST(PortOrder, KeysOrderByPortNumber) {
    EXPECT_EQ(PortOrderKey("COM4", "Bluetooth link (COM4)"), "04-Bluetooth link (COM4)");
    EXPECT_EQ(PortOrderKey("COM12", "COM12"), "12-COM12");
    PortTexts descriptions;
    descriptions[0] = "USB Serial Port (COM12)";
    descriptions[1] = "Communications Port (COM1)";
    descriptions[2] = "Bluetooth link (COM4)";
    descriptions[3] = "Port (COM10)";
    descriptions[4] = "Port (COM9)";
    PortTexts names;
    names[7] = "stale";
    BuildPortNames(5, descriptions, names);
    EXPECT_EQ(Texts(names.begin(), names.begin() + 6),
              (Texts{"COM1", "COM4", "COM9", "COM10", "COM12", ""}));
    EXPECT_EQ(names[7], "") << "entries past the count are empty";
}

TEST(Discovery, NoSerialDevices) {
    FakeSystem system;
    system.addVirtual("tty0");
    system.addVirtual("ttyS2");
    const PortList list = system.discover();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.names[0], "");
    EXPECT_EQ(list.descriptions[0], "");
    EXPECT_FALSE(fs::exists(system.table())) << "nothing to number, nothing written";
}

TEST(Discovery, AQueryThatCannotStartLeavesThePreviousResult) {
    TempFolder folder;
    DiscoveryRoots roots;
    roots.sysRoot = folder.file("no-sys");
    PortTexts descriptions;
    descriptions[0] = "Old port (COM3)";
    int count = 1;
    DiscoverPorts(roots, descriptions, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(descriptions[0], "Old port (COM3)");
}

TEST(Discovery, UsbAndAcmDevicesWithTheirTexts) {
    FakeSystem system;
    system.addUsb("ttyUSB0", "1-1", "FT232R USB UART", "", "ftdi_sio",
                  "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
    system.addUsb("ttyACM0", "1-2", "Pico", "Board CDC", "cdc_acm");
    system.addUsb("ttyUSB1", "1-3", "", "", "cp210x");
    system.addVirtual("tty1");
    const PortList list = system.discover();
    // New devices are numbered in node order: ttyACM0, ttyUSB0, ttyUSB1.
    EXPECT_EQ(Descriptions(list),
              (Texts{"Board CDC - ttyACM0 (COM1)", "FT232R USB UART - ttyUSB0 (COM2)",
                     "cp210x - ttyUSB1 (COM3)"}));
    EXPECT_EQ(Names(list), (Texts{"COM1", "COM2", "COM3"}));
    PortTable table;
    ASSERT_TRUE(ReadPortTable(system.table(), table));
    ASSERT_NE(FindPortByName(table, "COM2"), nullptr);
    EXPECT_EQ(FindPortByName(table, "COM2")->path,
              system.dev() + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0")
        << "the by-id link is the most stable name";
    EXPECT_EQ(FindPortByName(table, "COM1")->path, system.dev() + "/ttyACM0")
        << "without by-id or by-path links, the node itself";
}

TEST(Discovery, OnBoardUartsShowOnlyWhenAUartIsThere) {
    FakeSystem system;
    system.addUart("ttyS0", "0");
    system.addUart("ttyS1", "4");
    const PortList list = system.discover();
    EXPECT_EQ(Descriptions(list), (Texts{"Communications Port - ttyS1 (COM1)"}));
}

TEST(Discovery, DescriptionsAndNamesInPortNumberOrder) {
    FakeSystem system;
    system.addUsb("ttyUSB0", "1-1", "USB Serial Port", "", "ftdi_sio", "a-port0");
    system.addUsb("ttyUSB1", "1-2", "USB Serial Port", "", "ftdi_sio", "b-port0");
    system.addUsb("ttyUSB2", "1-3", "USB Serial Port", "", "ftdi_sio", "c-port0");
    const std::string byId = system.dev() + "/serial/by-id/";
    WriteBytes(system.table(), "COM12=" + byId + "a-port0\nCOM10=" + byId +
                                   "b-port0\nCOM9=" + byId + "c-port0\nCOM1=/dev/null\n");
    const PortList list = system.discover();
    EXPECT_EQ(Names(list), (Texts{"COM1", "COM9", "COM10", "COM12"}));
    EXPECT_EQ(list.descriptions[1], "USB Serial Port - ttyUSB2 (COM9)");
    EXPECT_EQ(list.descriptions[3], "USB Serial Port - ttyUSB0 (COM12)");
}

TEST(Discovery, ADeviceTextCannotNameAnotherPort) {
    FakeSystem system;
    system.addUsb("ttyUSB0", "1-1", "Adapter (COMx)", "", "ftdi_sio");
    const PortList list = system.discover();
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.descriptions[0], "Adapter [COMx] - ttyUSB0 (COM1)");
    EXPECT_EQ(list.names[0], "COM1") << "the name is the one the table can open";
}

TEST(Discovery, TooLongADescriptionIsSkipped) {
    FakeSystem system;
    system.addUsb("ttyUSB0", "1-1", std::string(243, 'P'), "", "ftdi_sio");
    system.addUsb("ttyUSB1", "1-2", std::string(230, 'Q'), "", "ftdi_sio");
    const PortList list = system.discover();
    // 243 + " - ttyUSB0 (COM1)" is 260 characters, one too many; 230 + the rest is 247.
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.names[0], "COM2");
}

TEST(Discovery, AFullTableLeavesNoNumberForANewDevice) {
    FakeSystem system;
    // 99 numbered ports, all present (a character device each), and lettered lines, which name
    // no port and are kept as they stand.
    std::string text;
    for (int n = 1; n <= 99; ++n) {
        text += "COM" + std::to_string(n) + "=/dev/null\n";
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        text += std::string("COM") + c + "=/dev/zero\n";
    }
    WriteBytes(system.table(), text);
    system.addUsb("ttyUSB0", "1-1", "Late device", "", "ftdi_sio");
    const PortList list = system.discover();
    EXPECT_EQ(list.count, 99);
    EXPECT_EQ(list.names[0], "COM1");
    EXPECT_EQ(list.names[9], "COM10");
    EXPECT_EQ(list.names[98], "COM99");
    EXPECT_EQ(ReadBytes(system.table()), text) << "no number left for the new device";
}

TEST(Discovery, ATableLineWithoutAPortNumberNamesNoPort) {
    FakeSystem system;
    const std::string text = "COM 8=/dev/null\nCOM1=/dev/zero\nCOMA=/dev/null\n";
    WriteBytes(system.table(), text);
    EXPECT_EQ(Names(system.discover()), (Texts{"COM1"}));
    EXPECT_EQ(ReadBytes(system.table()), text) << "the other lines are kept";
}

TEST(Discovery, AReplugedDeviceKeepsItsNumber) {
    FakeSystem system;
    system.addUsb("ttyUSB0", "1-1", "FT232R USB UART", "", "ftdi_sio", "usb-FTDI-A1-if00-port0");
    system.addUsb("ttyUSB1", "1-2", "CP2102", "", "cp210x", "usb-Silabs-B2-if00-port0");
    ASSERT_EQ(Names(system.discover()), (Texts{"COM1", "COM2"}));
    // Unplugged: gone from the list, but its line stays.
    system.remove("ttyUSB0");
    EXPECT_EQ(Descriptions(system.discover()), (Texts{"CP2102 - ttyUSB1 (COM2)"}));
    // Back under another node number, after a third device took ttyUSB0.
    system.addUsb("ttyUSB0", "1-3", "CH340", "", "ch341", "usb-QinHeng-C3-port0");
    system.addUsb("ttyUSB2", "1-1", "FT232R USB UART", "", "ftdi_sio", "usb-FTDI-A1-if00-port0");
    const PortList list = system.discover();
    EXPECT_EQ(Descriptions(list), (Texts{"FT232R USB UART - ttyUSB2 (COM1)",
                                         "CP2102 - ttyUSB1 (COM2)", "CH340 - ttyUSB0 (COM3)"}));
    // And after a restart of the program, from the table alone.
    FakeSystem restarted;
    std::string text = ReadBytes(system.table());
    for (size_t at = text.find(system.dev()); at != std::string::npos;
         at = text.find(system.dev(), at)) {
        text.replace(at, system.dev().size(), restarted.dev());
    }
    WriteBytes(restarted.table(), text);
    restarted.addUsb("ttyUSB5", "1-9", "FT232R USB UART", "", "ftdi_sio", "usb-FTDI-A1-if00-port0");
    EXPECT_EQ(Names(restarted.discover()), (Texts{"COM1"}));
}

TEST(Discovery, TheTableIsRewrittenOnlyWhenANumberWasGiven) {
    FakeSystem system;
    WriteBytes(system.table(), "# mine\nnot a port line\nCOM100=/dev/null\nCOM4 = /dev/null\n");
    system.addUsb("ttyUSB0", "1-1", "FT232R USB UART", "", "ftdi_sio");
    system.discover();
    EXPECT_EQ(ReadBytes(system.table()), "# mine\nnot a port line\nCOM100=/dev/null\n"
                                         "COM4 = /dev/null\nCOM1=" +
                                             system.dev() + "/ttyUSB0\n")
        << "lines that cannot be parsed stay as they were";
    struct stat before {};
    ASSERT_EQ(stat(system.table().c_str(), &before), 0);
    const PortList list = system.discover();
    EXPECT_EQ(Names(list), (Texts{"COM1", "COM4"}));
    struct stat after {};
    ASSERT_EQ(stat(system.table().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "a scan with no new device writes nothing";
}

TEST(Discovery, AHandAddedPortIsPresentWhileItsPathIsACharacterDevice) {
    FakeSystem system;
    const std::string link = system.folder.file("ttyV0");
    WriteBytes(system.table(), "COM20=" + link + "\n");
    EXPECT_EQ(system.discover().count, 0) << "no such path yet";
    WriteBytes(link, "a plain file");
    EXPECT_EQ(system.discover().count, 0) << "not a character device";
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    EXPECT_EQ(Descriptions(system.discover()), (Texts{"Serial port - " + link + " (COM20)"}));
    fs::remove(link);
    EXPECT_EQ(system.discover().count, 0);
}

TEST(Discovery, APortTheUserMayNotOpenSaysSoBeforeItsName) {
    FakeSystem system;
    system.addUsb("ttyUSB0", "1-1", "FT232R USB UART", "", "ftdi_sio",
                  "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
    system.addUsb("ttyUSB1", "1-3", "", "", "cp210x");
    system.addUsb("ttyACM0", "1-2", "Pico", "Board CDC", "cdc_acm");
    // ttyUSB0 as outside the dialout group (no permission at all even for its owner), ttyUSB1
    // open to all, ttyACM0 without a node (gone already: nothing to say about it).
    WriteBytes(system.dev() + "/ttyUSB0", "");
    WriteBytes(system.dev() + "/ttyUSB1", "");
    fs::permissions(system.dev() + "/ttyUSB0", fs::perms::none);
    fs::permissions(system.dev() + "/ttyUSB1", fs::perms::all);
    // The numbers are given first; the user below may not write the table.
    ASSERT_EQ(system.discover().count, 3);
    fs::permissions(system.folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    const std::optional<std::string> seen = serialtest::RunUnprivileged([&] {
        PortList list;
        DiscoverPortList(system.roots, list);
        std::string text;
        for (int i = 0; i < list.count; ++i) {
            text += list.descriptions[i] + " = " + list.names[i] + "\n";
        }
        return text;
    });
    ASSERT_TRUE(seen) << "could not run as a user without root's rights";
    EXPECT_EQ(*seen, "Board CDC - ttyACM0 (COM1) = COM1\n"
                     "FT232R USB UART - ttyUSB0 - no access (COM2) = COM2\n"
                     "cp210x - ttyUSB1 (COM3) = COM3\n");
}

TEST(Discovery, DevsimComesAndGoesWithItsTableLine) {
    FakeSystem system;
    WriteBytes(system.table(), "COM1=/dev/null\n");
    const std::string link = system.folder.file("ttyV1");
    {
        DevsimProcess device({"--link", link, "--table", system.table()});
        ASSERT_TRUE(device.ready()) << device.readyLine();
        EXPECT_EQ(device.comName(), "COM2") << "the lowest free number";
        const PortList list = system.discover();
        EXPECT_EQ(Names(list), (Texts{"COM1", "COM2"}));
        EXPECT_EQ(list.descriptions[1], "Serial port - " + link + " (COM2)");
        EXPECT_EQ(device.stop(), 0);
    }
    EXPECT_EQ(Names(system.discover()), (Texts{"COM1"}));
    EXPECT_EQ(ReadBytes(system.table()), "COM1=/dev/null\n") << "devsim takes its line along";
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A devsim killed with SIGKILL leaves its link and its table line. The next devsim for that
// number takes them over (the stale link goes: it would soon point at another program's pty);
// one that a running devsim holds is refused.
TEST(Discovery, DevsimTakesOverWhatAKilledDevsimLeft) {
    FakeSystem system;
    WriteBytes(system.table(), "COM1=/dev/null\n");
    const std::string first = system.folder.file("ttyV1");
    const std::string second = system.folder.file("ttyV2");
    {
        DevsimProcess killed({"--link", first, "--table", system.table(), "--com", "20"});
        ASSERT_TRUE(killed.ready()) << killed.readyLine();
        const pid_t pid = std::stoi(ReadBytes(first + ".devsim-pid"));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        killed.wait();
    }
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(first))) << "left behind";
    ASSERT_EQ(ReadBytes(system.table()), "COM1=/dev/null\nCOM20=" + first + "\n");

    DevsimProcess again({"--link", second, "--table", system.table(), "--com", "20"});
    ASSERT_TRUE(again.ready()) << again.readyLine();
    EXPECT_EQ(again.comName(), "COM20");
    EXPECT_EQ(ReadBytes(system.table()), "COM1=/dev/null\nCOM20=" + second + "\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(first))) << "the stale link is gone";
    EXPECT_EQ(Descriptions(system.discover())[1], "Serial port - " + second + " (COM20)");

    DevsimProcess refused({"--link", first, "--table", system.table(), "--com", "20"});
    EXPECT_FALSE(refused.ready()) << "a running devsim holds COM20";
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_EQ(ReadBytes(system.table()), "COM1=/dev/null\nCOM20=" + second + "\n");

    EXPECT_EQ(again.stop(), 0);
    EXPECT_EQ(ReadBytes(system.table()), "COM1=/dev/null\n");
    EXPECT_FALSE(fs::exists(second + ".devsim-pid"));
}

// The start time of a process as devsim records it (field 22 of /proc/<pid>/stat).
std::string StartTimeOf(pid_t pid) {
    const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    std::size_t at = stat.rfind(')');
    for (int field = 2; at != std::string::npos && field < 22; ++field) {
        at = stat.find(' ', at + 1);
    }
    return at == std::string::npos ? std::string()
                                   : stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

// Links are often published in /tmp, where anybody may plant files beside them.
TEST(Discovery, DevsimTrustsOnlyItsOwnRecordsOfARunningDevsimAndFollowsNoPlantedLink) {
    FakeSystem system;
    const std::string link = system.folder.file("ttyV1");
    // A record naming a running process that is no devsim (this test) holds nothing.
    WriteBytes(link + ".devsim-pid", std::to_string(getpid()) + " " + StartTimeOf(getpid()) + "\n");
    DevsimProcess first({"--link", link, "--com", "20", "--table", system.table()});
    ASSERT_TRUE(first.ready()) << first.readyLine() << first.error();
    EXPECT_EQ(first.comName(), "COM20");

    // A copy of a running devsim's record that another user owns holds nothing either.
    uid_t other = 0;
    gid_t otherGroup = 0;
    if (geteuid() == 0 && NobodyIds(other, otherGroup)) {
        const std::string second = system.folder.file("ttyV2");
        WriteBytes(second + ".devsim-pid", ReadBytes(link + ".devsim-pid"));
        ASSERT_EQ(chown((second + ".devsim-pid").c_str(), other, otherGroup), 0);
        DevsimProcess again({"--link", second});
        EXPECT_TRUE(again.ready()) << again.readyLine() << again.error();
    }

    // Links planted where the next devsim makes its temporary record are not followed.
    const std::string third = system.folder.file("ttyV3");
    const std::string victim = system.folder.file("victim");
    WriteBytes(victim, "not devsim's");
    const int last = std::stoi(ReadBytes("/proc/sys/kernel/ns_last_pid"));
    constexpr int kWindow = 2000;
    for (int pid = last + 1; pid <= last + kWindow; ++pid) {
        fs::create_symlink(victim, third + ".devsim-pid." + std::to_string(pid));
    }
    DevsimProcess planted({"--link", third});
    ASSERT_TRUE(planted.ready()) << planted.readyLine() << planted.error();
    EXPECT_EQ(ReadBytes(victim), "not devsim's");
    const int pid = std::stoi(ReadBytes(third + ".devsim-pid"));
    if (pid <= last || pid > last + kWindow) {
        GTEST_SKIP() << "devsim got a pid beyond the planted links (" << pid << ")";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(third + ".devsim-pid." + std::to_string(pid))));
}

TEST(Discovery, GlobalsFollowTheRoots) {
    FakeSystem system;
    system.addUart("ttyS3", "4");
    PortRoots = system.roots;
    int count = 0;
    DiscoverPorts(count);
    BuildPortNames(count, Session.portNames);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(PortDescriptions[0], "Communications Port - ttyS3 (COM1)");
    EXPECT_EQ(Session.portNames[0], "COM1");
    PortRoots = DiscoveryRoots{};
}

// Ports coming and going are seen by the next discovery, whether the kernel's events say so
// (file events on the fake tree, the table and the folders of hand-added paths) or every
// discovery scans (the fallback where events cannot be had).
class DiscoveryChanges : public testing::TestWithParam<PortEvents> {
protected:
    DiscoveryChanges() { system.roots.events = GetParam(); }
    std::vector<std::string> names() const { return Names(system.discover()); }
    FakeSystem system;
};

TEST_P(DiscoveryChanges, HardwarePlugAndUnplug) {
    EXPECT_EQ(names(), Texts{});
    system.addUsb("ttyUSB0", "1-1", "FT232R USB UART", "", "ftdi_sio", "usb-FTDI-A1-if00-port0");
    EXPECT_EQ(names(), (Texts{"COM1"}));
    system.addUart("ttyS1", "4");
    EXPECT_EQ(names(), (Texts{"COM1", "COM2"}));
    system.remove("ttyUSB0");
    EXPECT_EQ(names(), (Texts{"COM2"}));
}

TEST_P(DiscoveryChanges, DevsimStartedAndStopped) {
    const std::string link = system.folder.file("ttyV7");
    EXPECT_EQ(names(), Texts{});
    {
        DevsimProcess device({"--link", link, "--table", system.table(), "--com", "7"});
        ASSERT_TRUE(device.ready()) << device.readyLine();
        EXPECT_EQ(names(), (Texts{"COM7"}));
        EXPECT_EQ(names(), (Texts{"COM7"}));
        EXPECT_EQ(device.stop(), 0);
    }
    EXPECT_EQ(names(), Texts{});
}

TEST_P(DiscoveryChanges, HandAddedLinksAndTheirTargets) {
    // A socat-like link in a folder that is made only later, and a link whose device goes away
    // while the link stays behind (as a devsim or socat link when its pty closes). The device is
    // a node of the test's own, not a real pty: another program may be given a closed pty's
    // number at once and would bring the link back to life.
    const std::string later = system.folder.file("later/links/ttyV3");
    const std::string dangling = system.folder.file("ttyV4");
    WriteBytes(system.table(), "COM3=" + later + "\nCOM4=" + dangling + "\n");
    EXPECT_EQ(names(), Texts{});
    fs::create_directories(fs::path(later).parent_path());
    EXPECT_EQ(names(), Texts{});
    fs::create_symlink("/dev/null", later);
    EXPECT_EQ(names(), (Texts{"COM3"}));
    const std::string device = system.folder.file("pts/4");
    fs::create_directories(fs::path(device).parent_path());
    fs::create_symlink("/dev/null", device);
    fs::create_symlink(device, dangling);
    EXPECT_EQ(names(), (Texts{"COM3", "COM4"}));
    fs::remove(device);
    EXPECT_EQ(names(), (Texts{"COM3"})) << "the link's device is gone";
    fs::remove_all(system.folder.file("later"));
    EXPECT_EQ(names(), Texts{});
}

TEST_P(DiscoveryChanges, TheTableEditedByHand) {
    WriteBytes(system.table(), "COM5=/dev/null\n");
    EXPECT_EQ(names(), (Texts{"COM5"}));
    // Edited in place, same size, within the same second.
    WriteBytes(system.table(), "COM6=/dev/null\n");
    EXPECT_EQ(names(), (Texts{"COM6"}));
    WriteBytes(system.table(), "COM6=/dev/null\nCOM8=/dev/zero\n");
    EXPECT_EQ(names(), (Texts{"COM6", "COM8"}));
    fs::remove(system.table());
    EXPECT_EQ(names(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(Events, DiscoveryChanges,
                         testing::Values(PortEvents::Watch, PortEvents::Scan),
                         [](const testing::TestParamInfo<PortEvents>& info) {
                             return info.param == PortEvents::Watch ? "Watch" : "Scan";
                         });

TEST(DiscoveryWatch, ADiscoveryWithoutAnEventReusesTheLastList) {
    FakeSystem system;
    WriteBytes(system.table(), "COM5=/dev/null\n");
    system.addUsb("ttyUSB0", "1-1", "FT232R USB UART", "", "ftdi_sio");
    system.discover();
    const PortList first = system.discover(); // reads back the table the first one numbered
    const int scans = PortScanCount();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Descriptions(system.discover()), Descriptions(first));
    }
    EXPECT_EQ(PortScanCount(), scans) << "nothing changed, nothing scanned";
    // A file event that does not concern the ports (the settings file beside the table).
    WriteBytes(system.folder.file("Vexal.ini"), "x");
    system.discover();
    EXPECT_EQ(PortScanCount(), scans);
    system.addUart("ttyS0", "4");
    EXPECT_EQ(system.discover().count, 3);
    EXPECT_EQ(PortScanCount(), scans + 1);
}

// A hand-added link to a pty is watched through the pty's own node: the ptys other programs
// open and close beside it cause no scan, its own going does.
TEST(DiscoveryWatch, APtyIsWatchedByItsNodeNotByItsFolder) {
    FakeSystem system;
    PtyPair pty;
    const std::string link = system.folder.file("ttyV9");
    fs::create_symlink(pty.slavePath(), link);
    WriteBytes(system.table(), "COM9=" + link + "\n");
    system.discover();
    EXPECT_EQ(Names(system.discover()), (Texts{"COM9"}));
    const int scans = PortScanCount();
    for (int i = 0; i < 3; ++i) {
        PtyPair other;
    }
    // Nothing for a caller that sleeps on the watch's descriptors to wake for.
    std::vector<pollfd> fds;
    for (const int fd : PortDiscoveryEvents(system.roots).descriptors) {
        fds.push_back({fd, POLLIN, 0});
    }
    ASSERT_FALSE(fds.empty());
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0);
    EXPECT_FALSE(PortDiscoveryEvents(system.roots).scanDue);
    EXPECT_EQ(Names(system.discover()), (Texts{"COM9"}));
    EXPECT_EQ(PortScanCount(), scans) << "another pty came and went: nothing to scan for";
    pty.hangUp();
    system.discover();
    // (What the scan finds is not looked at: another program may be given the number at once.)
    EXPECT_EQ(PortScanCount(), scans + 1) << "the pty went: scanned";
}

TEST(DiscoveryWatch, TheRealSystemGivesTheSameListEveryTime) {
    TempFolder folder;
    DiscoveryRoots roots;
    roots.portTablePath = folder.file("ports.conf");
    PortList first;
    PortList again;
    ASSERT_TRUE(DiscoverPortList(roots, first));
    ASSERT_TRUE(DiscoverPortList(roots, again));
    EXPECT_EQ(Descriptions(again), Descriptions(first));
}

TEST(DiscoveryWatch, OnlyTtyUeventsCount) {
    using namespace std::string_literals;
    struct Case {
        std::string message;
        bool tty;
    };
    const Case cases[] = {
        {"add@/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0\0ACTION=add\0"
         "DEVPATH=/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0\0SUBSYSTEM=tty\0"
         "MAJOR=188\0MINOR=0\0DEVNAME=ttyUSB0\0SEQNUM=4711"s,
         true},
        {"remove@/devices/virtual/tty/ttyV\0ACTION=remove\0SUBSYSTEM=tty"s, true},
        {"add@/devices/pci0000:00/usb1/1-1\0ACTION=add\0SUBSYSTEM=usb\0DEVTYPE=usb_device"s, false},
        {"bind@/devices/x\0ACTION=bind\0SUBSYSTEM=usb-serial\0DRIVER=ftdi_sio"s, false},
        {"change@/devices/x\0ACTION=change\0SUBSYSTEM=ttyx"s, false},
        {""s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTtyUevent(c.message), c.tty) << c.message;
    }
}
