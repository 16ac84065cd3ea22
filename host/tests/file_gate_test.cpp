// The host's file plumbing on real files: the file-name rule and the atomic writer, the
// chosen-paths gates, and the file commands driven through a dialog double that answers
// with a given path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/atomic_file.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "output/commands.generated.hpp"
#include "output/file_dialog_host.hpp"
#include "output/files_commands.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace output;

// Exercises the file code at two levels. The first tests call the name rule, the writer and the
// gates directly and compare failure texts, where an empty text means success. The command tests
// then join the parts: a dialog double hands a path to a command, the command records it in the
// ChosenPaths held by the fixture's states, and later commands are judged by that record, so the
// order of calls inside a test matters. Folder listings are sorted because directory iteration has
// no fixed order.
std::vector<std::string> namesInFolder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileName, Rule) {
  // 218 bytes leave 37 of the 255 for the temporary suffix. One more "x" makes 219 bytes, and the
  // table expects a refusal although that is just 110 characters.
  std::string twoByteLetters;
  for (int i = 0; i < 109; ++i) twoByteLetters += "é";  // 218 bytes: the most that fits
  // 70 Sinhala syllables (a consonant and its virama each): 140 characters, 420 bytes, and 200
  // four-byte characters: both within 200 characters, both beyond the file system's 255
  // bytes once the writer's ".<pid>-<n>.part" is added.
  std::string sinhala, fourByte;
  for (int i = 0; i < 70; ++i) sinhala += "\xE0\xB6\x9A\xE0\xB7\x8A";
  for (int i = 0; i < 200; ++i) fourByte += "\xF0\x9F\x98\x80";
  // Device names are refused in either letter case and with an extension behind them, as "Nul.pdf"
  // and "com0.xlsx" show, while names that merely begin like one, such as "console.pdf", pass. The
  // control character case is written as two literals because the hex escape would otherwise take
  // the following "b" as another digit.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"report.pdf", true},       {"Stock 2026-01-31.xlsx", true}, {std::string(200, 'a'), true},
      {twoByteLetters, true},     {"com10.csv", true},             {"console.pdf", true},
      {"com.pdf", true},          {"auxiliary.csv", true},         {std::string(201, 'a'), false},
      {twoByteLetters + "x", false}, {".hidden.csv", false},       {"name.", false},
      {"name ", false},           {"", false},                     {"a:b.csv", false},
      {"a?b.csv", false},         {"a/b.csv", false},              {"a\tb.csv", false},
      {"a\xC2\x85" "b.csv", false}, {"CON.csv", false},            {"Nul.pdf", false},
      {"lpt9.png", false},        {"com0.xlsx", false},            {"bad\xFF.csv", false},
      {sinhala + ".pdf", false},  {fourByte, false},
  };
  for (const auto& c : cases) EXPECT_EQ(validFileName(c.name), c.ok) << c.name;
}

TEST(AtomicWriter, ReplacesWholeOrNotAtAll) {
  TempDir tmp;
  auto first = writeFileAtomic(tmp.path(), "a.csv", "old");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.path, tmp.path() / "a.csv");
  // A failure before the rename leaves the old file and no temporary file.
  failAtomicWriteAt(1);
  auto failed = writeFileAtomic(tmp.path(), "a.csv", "new");
  failAtomicWriteAt(0);
  EXPECT_EQ(failed.failure, "file.write_failed");
  EXPECT_EQ(slurp(tmp.path() / "a.csv"), "old");
  EXPECT_EQ(namesInFolder(tmp.path()), (std::vector<std::string>{"a.csv"}));

  ASSERT_TRUE(writeFileAtomic(tmp.path(), "a.csv", "").ok());
  EXPECT_EQ(fs::file_size(tmp.path() / "a.csv"), 0u);
  EXPECT_EQ(writeFileAtomic(tmp.path(), "con.csv", "x").failure, "file.bad_name");
  EXPECT_EQ(writeFileAtomic(tmp.path() / "missing", "a.csv", "x").failure, "file.write_failed");

  // A link at the target is replaced, never written through.
  spit(tmp.path() / "other.csv", "keep");
  fs::create_symlink(tmp.path() / "other.csv", tmp.path() / "link.csv");
  ASSERT_TRUE(writeFileAtomic(tmp.path(), "link.csv", "mine").ok());
  EXPECT_EQ(slurp(tmp.path() / "other.csv"), "keep");
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "link.csv"));
}

TEST(UserFileGate, ExtensionsAndPathShapes) {
  // The last extension decides, whatever its letter case: "archive.tar.gz" is judged by "gz". A
  // name that is just a dot and letters, like ".pdf", has no extension, and "jpe" gains nothing by
  // resembling "jpg".
  struct Case {
    const char* path;
    bool allowed;
  } extensions[] = {{"/d/FILE.PDF", true}, {"/d/archive.tar.gz", true}, {"/d/photo.JPG", true},
                    {"/d/.pdf", false},    {"/d/notes.txt", false},     {"/d/x.jpe", false},
                    {"/d/noext", false},   {"/d/..", false}};
  for (const auto& c : extensions) EXPECT_EQ(allowedExtension(c.path), c.allowed) << c.path;

  // "/" and "/a/" fail for want of a file name, and "/a/con.csv" because a device name is refused
  // here too. A double slash is refused at the start, yet accepted further in, as the
  // "/home/me//Sales.csv" check below shows.
  for (const char* bad : {"relative/a.csv", "//server/a.csv", "/a/../b.csv", "/a/./b.csv", "/", "/a/",
                          "/a/con.csv"})
    EXPECT_EQ(checkPathShape(bad), std::optional<std::string>("file.bad_path")) << bad;
  // The length 10 is needed: built from the bare literal, the string would end at the zero byte
  // and the test would check "/a" instead.
  EXPECT_EQ(checkPathShape(std::string("/a\0b/c.csv", 10)), std::optional<std::string>("file.bad_path"));
  EXPECT_EQ(checkPathShape("/home/me//Sales.csv"), std::nullopt);
  EXPECT_EQ(comparisonForm("/home//me/./Sales.csv"), "/home/me/Sales.csv");
}

TEST(UserFileGate, ReadGate) {
  TempDir tmp;
  ChosenPaths chosen;
  const fs::path sales = tmp.path() / "Sales.CSV";
  spit(sales, "a,b\n");
  auto readFailure = [&](const std::string& path) { return chosen.checkRead(path).failure; };

  EXPECT_EQ(readFailure(sales.string()), "file.not_chosen");
  chosen.rememberFile(sales.string());
  EXPECT_EQ(readFailure(sales.string()), "");
  EXPECT_EQ(readFailure(tmp.path().string() + "//Sales.CSV"), "");  // the same entry
  EXPECT_EQ(readFailure(tmp.path().string() + "/./Sales.CSV"), "file.bad_path");
  // No file of this spelling was made, and still the answer is "file.not_chosen" and not
  // "file.missing": the record decides before the disk does.
  EXPECT_EQ(readFailure((tmp.path() / "sales.csv").string()), "file.not_chosen");  // case counts

  const fs::path notes = tmp.path() / "notes.txt";
  spit(notes, "x");
  chosen.rememberFile(notes.string());
  EXPECT_EQ(readFailure(notes.string()), "file.bad_type");

  // The picked file swapped for a link to another file, or for something that is no file.
  const fs::path secret = tmp.path() / "secret.csv";
  spit(secret, "secret");
  fs::remove(sales);
  fs::create_symlink(secret, sales);
  // The path is still on record, so the gate has to look at what the entry is now: the link is
  // refused though its target is an ordinary .csv file.
  EXPECT_EQ(readFailure(sales.string()), "file.bad_path");
  fs::remove(sales);
  // A plain open of a FIFO for reading waits for a writer, and none comes here, so a gate that
  // opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(sales.c_str(), 0600), 0);
  EXPECT_EQ(readFailure(sales.string()), "file.bad_path");
  fs::remove(sales);
  EXPECT_EQ(readFailure(sales.string()), "file.missing");
}

TEST(UserFileGate, WriteGate) {
  TempDir tmp;
  ChosenPaths chosen;
  const fs::path folder = tmp.path() / "Exports";
  fs::create_directories(folder / "sub");
  spit(folder / "old.csv", "x");
  chosen.rememberFolder(folder.string());
  auto writeFailure = [&](const fs::path& p) { return chosen.checkWrite(p.string()).value_or(""); };

  EXPECT_EQ(writeFailure(folder / "new.csv"), "");
  EXPECT_EQ(writeFailure(folder / "old.csv"), "file.exists");
  EXPECT_EQ(writeFailure(folder / "new.txt"), "file.bad_type");
  // A picked folder covers the names directly in it, neither its subfolders nor its parent.
  EXPECT_EQ(writeFailure(folder / "sub" / "new.csv"), "file.not_chosen");
  EXPECT_EQ(writeFailure(tmp.path() / "new.csv"), "file.not_chosen");
  // fs::exists follows links and would report this one as absent, so the gate must examine the
  // entry itself to answer "file.exists".
  fs::create_symlink(tmp.path() / "nowhere", folder / "dangling.csv");
  EXPECT_EQ(writeFailure(folder / "dangling.csv"), "file.exists");
  // Once the file itself is on record, overwriting it is allowed; the folder alone gave leave just
  // for new names.
  chosen.rememberFile((folder / "old.csv").string());
  EXPECT_EQ(writeFailure(folder / "old.csv"), "");
  fs::remove_all(folder);
  EXPECT_EQ(writeFailure(folder / "new.csv"), "file.not_chosen");
}

// Answers every dialog with the next given path and records what it was asked.
class GivenDialogs : public FileDialogs {
 public:
  // Stays in place until a test changes it, so several dialogs can get the same answer; no value
  // plays the user's cancel.
  std::optional<std::string> next;
  int shown = 0;
  std::optional<DialogFilter> lastFilter;
  std::string lastName;
  std::vector<std::string> opened;

  void chooseFile(DialogFilter filter, Answer answer) override {
    ++shown;
    lastFilter = std::move(filter);
    answer(next);
  }
  void chooseFolder(Answer answer) override {
    ++shown;
    answer(next);
  }
  void saveFile(std::string name, std::optional<DialogFilter> filter, Answer answer) override {
    ++shown;
    lastName = std::move(name);
    lastFilter = std::move(filter);
    answer(next);
  }
  bool openWithDefault(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  bool reveal(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
};

class FileCommandTest : public ::testing::Test {
 protected:
  // Both states are registered before one is fetched to receive the dialog double. The test keeps
  // a shared pointer to that same double, so its changes to next reach the commands.
  void SetUp() override {
    states.manage<ChosenPaths>();
    states.manage<FileDialogHost>();
    states.state<FileDialogHost>().set(dialogs);
    host.states = &states;
  }
  // The answer count is checked as soon as the command returns. That works because the dialog
  // double calls back at once, and it catches a command that answers twice or not at all.
  std::shared_ptr<Recorder> invoke(CommandFn fn, Call call) {
    auto r = std::make_shared<Recorder>();
    fn(std::move(call), r, host);
    EXPECT_EQ(r->answers, 1) << call.name;
    return r;
  }
  Call raw(std::string body, Headers headers) {
    Call c;
    c.raw = true;
    c.body = std::move(body);
    c.headers = std::move(headers);
    return c;
  }
  // Leaves raw at its default, which is what makes a command that needs a body answer
  // "ipc.not_raw".
  Call named(nlohmann::json args) {
    Call c;
    c.args = std::move(args);
    return c;
  }

  TempDir tmp;
  ManagedStates states;
  HostContext host;
  std::shared_ptr<GivenDialogs> dialogs = std::make_shared<GivenDialogs>();
};

TEST_F(FileCommandTest, SaveAsWritesWhatTheUserPicked) {
  const fs::path target = tmp.path() / "Bill 12.pdf";
  dialogs->next = target.string();
  auto r = invoke(fileSaveAsCommand,
                  raw("%PDF", {{"x-name", "Bill%2012.pdf"}, {"x-filter-name", "PDF"}, {"x-filter-ext", " pdf , , PDF"}}));
  EXPECT_EQ(r->value, target.string());
  EXPECT_EQ(dialogs->lastName, "Bill 12.pdf");
  ASSERT_TRUE(dialogs->lastFilter);
  // The list is split at commas, trimmed and freed of empty items, but neither folded to one
  // letter case nor stripped of repeats: " pdf , , PDF" gives "pdf" and "PDF".
  EXPECT_EQ(dialogs->lastFilter->extensions, (std::vector<std::string>{"pdf", "PDF"}));
  EXPECT_EQ(slurp(target), "%PDF");

  // The saved file may be read back: the host remembered it.
  EXPECT_EQ(invoke(fileReadCommand, named({{"path", target.string()}}))->data, "%PDF");

  // A list with no extension in it drops the whole filter, name included.
  invoke(fileSaveAsCommand, raw("x", {{"x-name", "a"}, {"x-filter-name", "X"}, {"x-filter-ext", ","}}));
  EXPECT_FALSE(dialogs->lastFilter);

  // The type is judged on the path the dialog returned, whatever the headers asked for, and a
  // refused path leaves no file behind.
  dialogs->next = (tmp.path() / "typed.txt").string();
  EXPECT_EQ(invoke(fileSaveAsCommand, raw("x", {{"x-name", "a"}, {"x-filter-name", "X"}, {"x-filter-ext", "csv"}}))->failure,
            "file.bad_type");
  EXPECT_FALSE(fs::exists(tmp.path() / "typed.txt"));

  // Headers are checked before a dialog opens; the unchanged count proves it.
  const int shown = dialogs->shown;
  EXPECT_EQ(invoke(fileSaveAsCommand, raw("x", {{"x-name", "a"}, {"x-filter-ext", "csv"}}))->failure,
            "ipc.bad_header: \"x-filter-name\" is missing");
  EXPECT_EQ(dialogs->shown, shown);

  dialogs->next.reset();
  EXPECT_TRUE(invoke(fileSaveAsCommand, raw("x", {{"x-name", "a"}, {"x-filter-name", "X"}, {"x-filter-ext", "csv"}}))
                  ->value.is_null());
}

TEST_F(FileCommandTest, WriteInNeedsAPickedFolderAndANewName) {
  const fs::path folder = tmp.path() / "Out";
  fs::create_directories(folder);
  spit(folder / "old.csv", "x");
  Headers headers{{"x-folder", folder.string()}, {"x-name", "new.csv"}};
  EXPECT_EQ(invoke(fileWriteInCommand, raw("1", headers))->failure, "file.not_chosen");
  dialogs->next = folder.string();
  EXPECT_EQ(invoke(folderChooseCommand, named(nlohmann::json::object()))->value, folder.string());
  EXPECT_EQ(invoke(fileWriteInCommand, raw("1", headers))->value, (folder / "new.csv").string());
  EXPECT_EQ(invoke(fileWriteInCommand, raw("2", headers))->failure, "");  // remembered by the first write
  EXPECT_EQ(slurp(folder / "new.csv"), "2");
  headers["x-name"] = "old.csv";
  EXPECT_EQ(invoke(fileWriteInCommand, raw("1", headers))->failure, "file.exists");
  // A device name gives "file.bad_name" here, where it arrives as a name, but "file.bad_path" when
  // checkPathShape meets it in a full path.
  headers["x-name"] = "con.csv";
  EXPECT_EQ(invoke(fileWriteInCommand, raw("1", headers))->failure, "file.bad_name");
  EXPECT_EQ(invoke(fileWriteInCommand, named({{"x", 1}}))->failure, "ipc.not_raw");
}

TEST_F(FileCommandTest, ReadOpenAndRevealOnlyWhatWasPicked) {
  const fs::path photo = tmp.path() / "photo.JPG";
  spit(photo, "\xFF\xD8\xFF jpeg");
  EXPECT_EQ(invoke(fileReadCommand, named({{"path", photo.string()}}))->failure, "file.not_chosen");
  EXPECT_EQ(invoke(fileOpenCommand, named({{"path", photo.string()}}))->failure, "file.not_chosen");
  EXPECT_EQ(invoke(fileRevealCommand, named({{"path", photo.string()}}))->failure, "file.not_chosen");
  EXPECT_TRUE(dialogs->opened.empty());

  dialogs->next = photo.string();
  EXPECT_EQ(invoke(fileChooseCommand, named({{"filter", {{"name", "Pictures"}, {"extensions", {"jpg", "png"}}}}}))->value,
            photo.string());
  EXPECT_EQ(dialogs->lastFilter->name, "Pictures");
  EXPECT_EQ(invoke(fileReadCommand, named({{"path", photo.string()}}))->data, "\xFF\xD8\xFF jpeg");
  EXPECT_EQ(invoke(fileOpenCommand, named({{"path", photo.string()}}))->failure, "");
  EXPECT_EQ(dialogs->opened, (std::vector<std::string>{photo.string()}));

  // Swapped for a link after it was picked: nothing is read.
  spit(tmp.path() / "other.jpg", "other");
  fs::remove(photo);
  fs::create_symlink(tmp.path() / "other.jpg", photo);
  EXPECT_EQ(invoke(fileReadCommand, named({{"path", photo.string()}}))->failure, "file.bad_path");

  // Over the read limit.
  const fs::path big = tmp.path() / "big.csv";
  {
    std::ofstream out(big, std::ios::binary);
    // Seeking to the limit and writing one byte makes the file one byte too large without filling
    // it. The block closes the stream, so the size is settled before the read.
    out.seekp(static_cast<std::streamoff>(kFileReadMaxBytes));
    out.put('x');
  }
  dialogs->next = big.string();
  invoke(fileChooseCommand, named({{"filter", {{"name", "CSV"}, {"extensions", {"csv"}}}}}));
  EXPECT_EQ(invoke(fileReadCommand, named({{"path", big.string()}}))->failure, "file.too_large");

  // The file need not exist: a path that is not valid UTF-8 is refused by the choosing itself.
  dialogs->next = std::string("/tmp/bad\xFF.csv");
  EXPECT_EQ(invoke(fileChooseCommand, named({{"filter", {{"name", "CSV"}, {"extensions", {"csv"}}}}}))->failure,
            "file.bad_path");
}

}  // namespace
}  // namespace vorn::host
