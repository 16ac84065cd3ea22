// Removable drives: the listing from the mount table, sysfs and /dev/disk; the marker; the
// usb_* commands and the copy to the drive whose marker matches; the watcher's arrivals.
//
// The tables the host reads are the test's own (the seams of test builds): no udev names
// devices here. The files of each test drive live on a FAT image loop-mounted where this
// machine allows it (root with vfat, as in CI), else in a plain folder; an ext4 drive on an
// ext4 image loop-mounted likewise. Each test prints which it used.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "backup/drives/backup_file_work.hpp"
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"
#include "backup/drives/drive_watcher.hpp"
#include "backup/drives/drives.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace backup::drives;

// A machine of the test's making: a mount table, sysfs and /dev/disk in a temporary folder,
// and the drives' mount points.
class Machine {
 public:
  explicit Machine(const fs::path& base) : base_(base) {
    roots.mountinfo = base / "mountinfo";
    roots.sysfs = base / "sys";
    roots.devDisk = base / "dev-disk";
    roots.udevData = base / "udev-data";
    fs::create_directories(roots.udevData);
    fs::create_directories(roots.sysfs / "dev" / "block");
    fs::create_directories(roots.devDisk / "by-uuid");
    fs::create_directories(roots.devDisk / "by-label");
    // The system disk, which holds $HOME and is never offered.
    line("1 0 254:0 / / rw - ext4 /dev/vda rw");
    blockDevice("254:0", "vda", "", false);
  }
  ~Machine() {
    if (!standIns_.empty()) std::cout << "drives: " << standIn() << "\n";
    for (const fs::path& p : loopMounts_) ::umount2(p.c_str(), MNT_DETACH);
  }

  // Plugs a drive: its disk (removable or fixed), one partition with a volume id and label,
  // mounted at base/media/<name>. Answers the mount point.
  fs::path plug(const std::string& name, const std::string& volumeId, const std::string& labelLink,
                bool removable = true, const std::string& type = "vfat") {
    const int n = ++drives_;
    const std::string disk = "sd" + std::string(1, static_cast<char>('a' + n));
    const std::string part = disk + "1";
    const std::string majorMinor = "8:" + std::to_string(n * 16 + 1);
    const fs::path point = base_ / "media" / name;
    fs::create_directories(point);
    mountImage(point, volumeId, type);
    noteStandIn(point, type);
    line(std::to_string(100 + n) + " 1 " + majorMinor + " / " + escape(point.string()) +
         " rw,nosuid - " + type + " /dev/" + part + " rw");
    blockDevice(majorMinor, disk, part, removable);
    // udev links one device per volume id; a clone is known by udev's record of it alone.
    if (!fs::is_symlink(roots.devDisk / "by-uuid" / volumeId)) {
      fs::create_symlink("../../" + part, roots.devDisk / "by-uuid" / volumeId);
      if (!labelLink.empty())
        fs::create_symlink("../../" + part, roots.devDisk / "by-label" / labelLink);
    } else {
      spit(roots.udevData / ("b" + majorMinor),
           "E:ID_FS_UUID=" + volumeId + "\nE:ID_FS_LABEL_ENC=" + labelLink + "\n");
    }
    return point;
  }
  void unplug(const fs::path& point) {
    std::string text = slurp(roots.mountinfo), kept, l;
    std::istringstream in(text);
    while (std::getline(in, l))
      if (l.find(" " + escape(point.string()) + " ") == std::string::npos) kept += l + "\n";
    spit(roots.mountinfo, kept);
  }
  void line(const std::string& l) { std::ofstream(roots.mountinfo, std::ios::app) << l << "\n"; }
  // What holds each drive's files on this machine.
  std::string standIn() const {
    std::string text;
    for (const auto& [name, how] : standIns_)
      text += (text.empty() ? "" : "; ") + name + ": " + how;
    return text;
  }
  bool loopMounted(const fs::path& point) const {
    return std::find(loopMounts_.begin(), loopMounts_.end(), point) != loopMounts_.end();
  }

  DriveRoots roots;

 private:
  static std::string escape(const std::string& path) {
    std::string out;
    for (char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
  }
  void blockDevice(const std::string& majorMinor, const std::string& disk, const std::string& part,
                   bool removable) {
    const fs::path diskDir = roots.sysfs / "block" / disk;
    fs::create_directories(part.empty() ? diskDir : diskDir / part);
    spit(diskDir / "removable", removable ? "1\n" : "0\n");
    fs::create_symlink(part.empty() ? diskDir : diskDir / part,
                       roots.sysfs / "dev" / "block" / majorMinor);
  }
  // A FAT image for a FAT volume id (32 bits), an ext4 image for a 36-character UUID.
  void mountImage(const fs::path& point, const std::string& volumeId, const std::string& type) {
    if (std::getenv("VORN_TEST_NO_LOOP")) return;
    const fs::path image = base_ / (point.filename().string() + ".img");
    std::string make = "truncate -s 8M '" + image.string() + "' && ";
    if (type == "vfat" && volumeId.size() == 9) {
      make += "mkfs.vfat -i " + volumeId.substr(0, 4) + volumeId.substr(5) + " '" + image.string() +
              "'";
    } else if (type == "ext4" && volumeId.size() == 36) {
      make += "mkfs.ext4 -q -U " + volumeId + " '" + image.string() + "'";
    } else {
      return;
    }
    make += " >/dev/null 2>&1 && mount -o loop '" + image.string() + "' '" + point.string() +
            "' >/dev/null 2>&1";
    if (std::system(make.c_str()) == 0) loopMounts_.push_back(point);
  }
  void noteStandIn(const fs::path& point, const std::string& type) {
    standIns_.emplace_back(point.filename().string(),
                           loopMounted(point) ? "loop-mounted " + type + " image" : "plain folder");
  }

  fs::path base_;
  int drives_ = 0;
  std::vector<fs::path> loopMounts_;
  std::vector<std::pair<std::string, std::string>> standIns_;
};

// The backup files' side of a copy as the drive commands see it: a trusted folder, a plain
// listing and a copy that refuses a taken name.
BackupFileWork fileWork(const fs::path& trusted, std::vector<std::string>* copies) {
  BackupFileWork work;
  work.trustedFolders = [trusted] { return std::vector<fs::path>{trusted}; };
  work.requireTrustedFile = [trusted](const std::string& path) {
    if (fs::path(path).parent_path() != trusted) throw CommandFailure("backup.folder_not_trusted");
  };
  work.listFolder = [](const fs::path& folder) {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".vbk") names.push_back(e.path().filename().string());
    return names;
  };
  work.copyVerified = [copies](const fs::path& from, const fs::path& folder,
                               const std::string& name) {
    if (fs::exists(folder / name)) throw CommandFailure("backup.exists");
    fs::copy_file(from, folder / name);
    copies->push_back((folder / name).string());
    return nlohmann::json{{"name", name}, {"size", fs::file_size(folder / name)}};
  };
  return work;
}

class UsbDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(trusted);
    states.manage<DriveSetup>(DriveSetup{machine.roots, tmp.path() / "app"});
    states.manage<BackupFileWork>(fileWork(trusted, &copies));
    host.states = &states;
  }
  std::shared_ptr<Recorder> run(CommandFn command, nlohmann::json args) {
    Call call;
    call.args = std::move(args);
    auto r = std::make_shared<Recorder>();
    command(std::move(call), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  nlohmann::json choose(const fs::path& point) {
    auto r = run(usbChooseCommand, {{"letter", point.string()}});
    EXPECT_EQ(r->failure, "");
    return r->value;
  }
  static void mark(const fs::path& point, const std::string& text) {
    fs::create_directories(point / kBackupFolderName);
    spit(point / kBackupFolderName / kMarkerName, text);
  }
  fs::path backupFile(const std::string& name, const std::string& bytes) {
    spit(trusted / name, bytes);
    return trusted / name;
  }

  TempDir tmp;
  Machine machine{tmp.path()};
  fs::path trusted = tmp.path() / "trusted";
  std::vector<std::string> copies;
  ManagedStates states;
  HostContext host;
};

TEST(DriveSerial, ComesFromTheVolumeId) {
  const std::map<std::string, std::optional<std::string>> cases = {
      {"1A2B-3C4D", "1A2B3C4D"},                             // FAT and exFAT
      {"1a2b-3c4d", "1A2B3C4D"},                             //
      {"3f9c2d1e-77aa-4b1c-9d2e-0123456789ab", "3F9C2D1E"},  // a 36-character UUID
      {"0123456789ABCDEF", "01234567"},                      // NTFS
      {"ABCD", "0000ABCD"},                                  // short: padded like a 32-bit number
      {"", std::nullopt},
      {"2020-01-01-00-00-00-00", "20200101"},
      {"1A2B-3C4G", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& [id, serial] : cases) EXPECT_EQ(serialFromVolumeId(id), serial) << id;
}

TEST(DriveLabel, DropsControlCharactersAndKeepsSixtyCharacters) {
  EXPECT_EQ(cleanLabel("BACK\tUP"), "BACKUP");
  EXPECT_EQ(cleanLabel(std::string(70, 'x')), std::string(60, 'x'));
  EXPECT_EQ(cleanLabel("\xC3\xA9t\xC3\xA9 \x85"
                       "A\xFF"),
            "\xC3\xA9t\xC3\xA9 \xEF\xBF\xBD"
            "A\xEF\xBF\xBD");
  EXPECT_EQ(cleanLabel("\xC2\x85x"), "x");  // U+0085 is a control character
}

TEST_F(UsbDrivesTest, ListsBlockDevicesAndSkipsNetworkOpticalPseudoAndSystemMounts) {
  const fs::path stick = machine.plug("STICK ONE", "1A2B-3C4D", "STICK\\x20ONE");
  machine.plug("disk", "3f9c2d1e-77aa-4b1c-9d2e-0123456789ab", "", /*removable=*/false, "ext4");
  const fs::path holder = machine.plug("holder", "5555-6666", "HOLDER");
  const fs::path dvd = tmp.path() / "media" / "dvd";
  machine.line("201 1 11:0 / " + dvd.string() + " ro - iso9660 /dev/sr0 ro");
  machine.line("202 1 0:50 / " + (tmp.path() / "media" / "nas").string() +
               " rw - nfs4 server:/export rw");
  machine.line("203 1 0:51 / " + (tmp.path() / "media" / "share").string() +
               " rw - cifs //srv/share rw");
  machine.line("204 1 0:52 / " + (tmp.path() / "media" / "ssh").string() +
               " rw - fuse.sshfs me@host:/ rw");
  machine.line("205 1 0:53 / /dev/shm rw - tmpfs tmpfs rw");
  machine.line("206 1 0:54 / /proc rw - proc proc rw");
  machine.line("207 1 8:33 /sub " + (tmp.path() / "bound").string() +
               " rw - vfat /dev/sdb1 rw");  // a bind
  // The optical drive's device exists and is removable, as a DVD writer reports itself.
  fs::create_directories(machine.roots.sysfs / "block" / "sr0");
  spit(machine.roots.sysfs / "block" / "sr0" / "removable", "1");
  fs::create_symlink(machine.roots.sysfs / "block" / "sr0",
                     machine.roots.sysfs / "dev" / "block" / "11:0");
  fs::create_symlink("../../sr0", machine.roots.devDisk / "by-uuid" / "2020-01-01-00-00-00-00");

  std::string listed;
  for (const DriveInfo& d : listDrives(machine.roots, {holder / "VORN POS Backups" / "shop"}))
    listed += fs::path(d.letter).filename().string() + " " + d.serial + " '" + d.label + "' " +
              (d.internal ? "fixed" : "removable") +
              (d.size > 0 && d.free <= d.size ? " sized" : " unsized") + "\n";
  EXPECT_EQ(listed,
            "STICK ONE 1A2B3C4D 'STICK ONE' removable sized\n"
            "disk 3F9C2D1E '' fixed sized\n");

  // usb_drives keeps out the drive that holds a trusted backup folder.
  fs::create_directories(stick / "trusted-here");
  states.state<BackupFileWork>().trustedFolders = [stick] {
    return std::vector<fs::path>{stick / "trusted-here"};
  };
  auto r = run(usbDrivesCommand, nlohmann::json::object());
  ASSERT_EQ(r->value.size(), 2u);
  EXPECT_EQ(r->value[0]["serial"], "3F9C2D1E");
  EXPECT_EQ(r->value[1]["serial"],
            "5555666"
            "6");
  EXPECT_EQ(run(usbChooseCommand, {{"letter", stick.string()}})->failure, "backup.usb_gone");
}

TEST_F(UsbDrivesTest, ChoosingMarksTheDriveOnceAndKeepsAValidMarker) {
  const fs::path stick = machine.plug("stick", "1A2B-3C4D", "BACKUPS");
  const nlohmann::json chosen = choose(stick);
  const std::string id = chosen["markerId"];
  EXPECT_EQ(chosen["serial"], "1A2B3C4D");
  EXPECT_EQ(chosen["label"], "BACKUPS");
  EXPECT_TRUE(validMarkerId(id));
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(slurp(stick / "VORN POS Backups" / ".vorn-pos-drive"), id);
  EXPECT_FALSE(fs::exists(stick / "VORN POS Backups" / ".vorn-pos-drive.part"));

  // Chosen again: the same id, nothing written.
  EXPECT_EQ(choose(stick)["markerId"], id);
  // A marker written by hand in upper case with a line break is kept, handed back in lower case.
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  mark(stick, "  " + upper + "\n");
  EXPECT_EQ(choose(stick)["markerId"], id);
  // A marker that is no id is replaced by a new one.
  mark(stick, "not an id");
  const std::string fresh = choose(stick)["markerId"];
  EXPECT_NE(fresh, id);
  EXPECT_EQ(slurp(stick / "VORN POS Backups" / ".vorn-pos-drive"), fresh);

  // Only a listed mount point is chosen, as a whole.
  EXPECT_EQ(run(usbChooseCommand, {{"letter", stick.string() + "/"}})->failure, "backup.usb_gone");
  EXPECT_EQ(run(usbChooseCommand, {{"letter", (tmp.path() / "media").string()}})->failure,
            "backup.usb_gone");
  EXPECT_EQ(run(usbChooseCommand, {{"letter", 5}})->failure, "ipc.bad_args: \"letter\" has the wrong type");
}

TEST_F(UsbDrivesTest, MarkerMatchingRules) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(markerMatches(id, id));
  EXPECT_TRUE(markerMatches("0123456789ABCDEF0123456789ABCDEF", id));
  EXPECT_TRUE(markerMatches(id, " " + id + "\n"));
  EXPECT_FALSE(markerMatches("", ""));
  EXPECT_FALSE(markerMatches(std::nullopt, id));
  EXPECT_FALSE(markerMatches(id.substr(1) + "g", id.substr(1) + "g"));
  EXPECT_FALSE(markerMatches(id, id.substr(1)));

  // Read from the drive: trimmed, and none for a missing or non-UTF-8 file.
  const fs::path stick = machine.plug("stick", "1A2B-3C4D", "");
  EXPECT_EQ(readDriveMarker(stick), std::nullopt);
  mark(stick, "\t" + id + " \r\n");
  EXPECT_EQ(readDriveMarker(stick), id);
  mark(stick, "\xFF" + id);
  EXPECT_EQ(readDriveMarker(stick), std::nullopt);
  mark(stick, "");
  EXPECT_EQ(readDriveMarker(stick), "");
}

TEST_F(UsbDrivesTest, OfTwoDrivesWithOneSerialTheMarkerMatchingOneGetsTheCopy) {
  // A cloned stick: the same volume id, mounted first in mount-point order.
  const fs::path clone = machine.plug("a-clone", "1A2B-3C4D", "");
  const fs::path stick = machine.plug("b-stick", "1A2B-3C4D", "");
  nlohmann::json descriptor = choose(stick);
  mark(clone, "ffffffffffffffffffffffffffffffff");
  descriptor["serial"] = "1a2b3c4d";  // a serial in lower case finds the drive too

  const fs::path source =
      backupFile("shop 2026-12-15.vbk", "SQLite format 3" + std::string(1, '\0') + "body");
  auto r = run(backupCopyToUsbCommand, {{"args",
                                         {{"fromPath", source.string()},
                                          {"name", "shop 2026-12-15.vbk"},
                                          {"descriptor", descriptor}}}});
  EXPECT_EQ(r->failure, "");
  EXPECT_EQ(copies, std::vector<std::string>{
                        (stick / "VORN POS Backups" / "shop 2026-12-15.vbk").string()});
  EXPECT_FALSE(fs::exists(clone / "VORN POS Backups" / "shop 2026-12-15.vbk"));
  EXPECT_EQ(slurp(stick / "VORN POS Backups" / "shop 2026-12-15.vbk"), slurp(source));

  // The same for the look-ups; a descriptor is an object of its four fields, never a list.
  auto check = run(usbCheckCommand, {{"descriptor", descriptor}});
  EXPECT_EQ(check->value["letter"], stick.string());
  EXPECT_EQ(run(usbCheckCommand, {{"descriptor", {descriptor["serial"], "", 0, descriptor["markerId"]}}})->failure,
            "ipc.bad_args: \"descriptor\" has the wrong type");
  auto listed = run(usbListCommand, {{"descriptor", descriptor}});
  EXPECT_EQ(listed->value, nlohmann::json::array({"shop 2026-12-15.vbk"}));
  auto read = run(usbReadCommand, {{"descriptor", descriptor}, {"name", "shop 2026-12-15.vbk"}});
  EXPECT_EQ(read->data, slurp(source));

  // A name already on the drive is refused by the copy step and left alone.
  r = run(backupCopyToUsbCommand,
          {{"args", {{"fromPath", source.string()}, {"name", "shop 2026-12-15.vbk"}, {"descriptor", descriptor}}}});
  EXPECT_EQ(r->failure, "backup.exists");
}

// A backup on a chosen drive is handed to a restore by its path: the path passes the read
// gate afterwards, and whatever usb_read refuses is refused the same way, before the path
// joins the chosen files.
TEST_F(UsbDrivesTest, ABackupOnTheDriveIsHandedOnByItsPathThroughTheReadGate) {
  ChosenPaths& chosen = states.manage<ChosenPaths>();
  const fs::path stick = machine.plug("stick", "1A2B-3C4D", "");
  nlohmann::json descriptor = choose(stick);
  const fs::path backups = stick / "VORN POS Backups";
  spit(backups / "shop.vbk", "SQLite format 3" + std::string(1, '\0') + "body");
  fs::create_symlink(trusted / "elsewhere.vbk", backups / "link.vbk");
  fs::create_directory(backups / "folder.vbk");

  nlohmann::json otherMarker = descriptor;
  otherMarker["markerId"] = "ffffffffffffffffffffffffffffffff";
  const std::vector<std::tuple<const char*, nlohmann::json, std::string, std::string>> refused = {
      {"marker differs", otherMarker, "shop.vbk", "backup.usb_gone"},
      {"not a backup name", descriptor, "shop.txt", "file.bad_type"},
      {"not a plain name", descriptor, "a/shop.vbk", "file.bad_name"},
      {"missing", descriptor, "none.vbk", "backup.read_failed"},
      {"a link", descriptor, "link.vbk", "backup.read_failed"},
      {"a folder", descriptor, "folder.vbk", "backup.read_failed"},
  };
  for (const auto& [id, d, name, failure] : refused) {
    EXPECT_EQ(run(usbChooseBackupCommand, {{"descriptor", d}, {"name", name}})->failure, failure) << id;
    EXPECT_FALSE(chosen.chosenFile((backups / name).string())) << id;
  }

  const std::string path = (backups / "shop.vbk").string();
  EXPECT_EQ(chosen.checkRead(path).failure, "file.not_chosen");
  auto r = run(usbChooseBackupCommand, {{"descriptor", descriptor}, {"name", "shop.vbk"}});
  ASSERT_EQ(r->failure, "");
  EXPECT_EQ(r->value, path);
  EXPECT_TRUE(chosen.checkRead(path).ok());
}

TEST_F(UsbDrivesTest, ADriveThatIsNotThereOrNotMarkedIsRefusedBeforeAnyFileWork) {
  const fs::path stick = machine.plug("stick", "1A2B-3C4D", "");
  nlohmann::json descriptor = choose(stick);
  const fs::path source = backupFile("b.vbk", "x");
  auto copy = [&](const nlohmann::json& d, const std::string& from = "") {
    return run(backupCopyToUsbCommand, {{"args",
                                         {{"fromPath", from.empty() ? source.string() : from},
                                          {"name", "b.vbk"},
                                          {"descriptor", d}}}})
        ->failure;
  };

  nlohmann::json otherMarker = descriptor;
  otherMarker["markerId"] = "ffffffffffffffffffffffffffffffff";
  nlohmann::json otherSerial = descriptor;
  otherSerial["serial"] = "99998888";

  EXPECT_EQ(copy(otherMarker), "backup.usb_rechoose");
  EXPECT_EQ(copy(otherSerial), "backup.usb_gone");
  EXPECT_EQ(copy(descriptor, (tmp.path() / "elsewhere.vbk").string()), "backup.folder_not_trusted");
  EXPECT_EQ(run(usbListCommand, {{"descriptor", otherMarker}})->failure, "backup.usb_gone");
  EXPECT_EQ(run(usbReadCommand, {{"descriptor", otherMarker}, {"name", "b.vbk"}})->failure,
            "backup.usb_gone");
  EXPECT_EQ(run(usbReadCommand, {{"descriptor", otherMarker}, {"name", "b.txt"}})->failure,
            "backup.usb_gone");
  EXPECT_TRUE(run(usbCheckCommand, {{"descriptor", otherMarker}})->value.is_null());
  EXPECT_EQ(run(usbCheckCommand, {{"descriptor", {{"serial", "1A2B3C4D"}}}})->failure,
            "ipc.bad_args: \"descriptor.label\" is missing");

  // Present, but the name is refused or missing.
  EXPECT_EQ(run(usbReadCommand, {{"descriptor", descriptor}, {"name", "b.txt"}})->failure,
            "file.bad_type");
  EXPECT_EQ(run(usbReadCommand, {{"descriptor", descriptor}, {"name", "a/b.vbk"}})->failure,
            "file.bad_name");
  EXPECT_EQ(run(usbReadCommand, {{"descriptor", descriptor}, {"name", "none.vbk"}})->failure,
            "backup.read_failed");

  // A source larger than the drive's free space: refused before the copy starts.
  const std::uint64_t free = diskSpace(stick)->free;
  const fs::path huge = trusted / "huge.vbk";
  { std::ofstream(huge, std::ios::binary); }
  fs::resize_file(huge, free * 2 + (1 << 20));
  EXPECT_EQ(copy(descriptor, huge.string()), "backup.disk_full");

  // Pulled out: nothing is found any more.
  machine.unplug(stick);
  EXPECT_EQ(copy(descriptor), "backup.usb_gone");
  EXPECT_TRUE(copies.empty());

  // Without the backup files joined, the copy says so and does nothing.
  states.state<BackupFileWork>() = BackupFileWork{};
  EXPECT_EQ(copy(descriptor), kNotJoined);
}

TEST_F(UsbDrivesTest, TheCopyNeedsItsSizeAndOneMebibyteFree) {
  const fs::path stick =
      machine.plug("stick", "3f9c2d1e-77aa-4b1c-9d2e-0123456789ab", "", true, "ext4");
  if (!machine.loopMounted(stick))
    GTEST_SKIP() << "the free space of a plain folder moves with the machine's";
  nlohmann::json descriptor = choose(stick);
  const std::uint64_t free = diskSpace(stick)->free;
  const fs::path source = trusted / "s.vbk";
  { std::ofstream(source, std::ios::binary); }
  fs::resize_file(source, free - (1 << 20) + 1);
  auto r = run(backupCopyToUsbCommand, {{"args", {{"fromPath", source.string()}, {"name", "s.vbk"}, {"descriptor", descriptor}}}});
  EXPECT_EQ(r->failure, "backup.disk_full");
  fs::resize_file(source, free - (1 << 20));
  r = run(backupCopyToUsbCommand, {{"args", {{"fromPath", source.string()}, {"name", "s.vbk"}, {"descriptor", descriptor}}}});
  EXPECT_NE(r->failure, "backup.disk_full");
}

TEST_F(UsbDrivesTest, TheWatcherReportsAMarkedDriveEachTimeItComesUp) {
  std::vector<std::string> events;
  DriveWatcher watcher(machine.roots, [&](const std::string& event, const nlohmann::json& payload) {
    events.push_back(event + " " + payload["serial"].get<std::string>() + " " +
                     fs::path(payload["letter"].get<std::string>()).filename().string());
  });
  const fs::path marked = machine.plug("marked", "1A2B-3C4D", "");
  machine.plug("plain", "5555-6666", "");
  mark(marked, "anything");  // any readable marker counts for an arrival

  watcher.scan();  // the first look reports the marked drives already there
  watcher.scan();
  EXPECT_EQ(events, std::vector<std::string>{"usb-arrived 1A2B3C4D marked"});

  // A drive marked while plugged in is not reported.
  const fs::path later = machine.plug("later", "7777-8888", "");
  watcher.scan();
  mark(later, "0123456789abcdef0123456789abcdef");
  watcher.scan();
  EXPECT_EQ(events.size(), 1u);

  // Gone for one look, then back: reported again.
  machine.unplug(marked);
  watcher.scan();
  machine.plug("marked", "1A2B-3C4D", "");
  watcher.scan();
  EXPECT_EQ(events, (std::vector<std::string>{"usb-arrived 1A2B3C4D marked",
                                              "usb-arrived 1A2B3C4D marked"}));
}

}  // namespace
}  // namespace vorn::host
