// Putting a workbook's bytes on the disk: what the file system says is kept (read-only
// files, owners, links, the umask), a failed save leaves the target byte-identical and
// nothing beside it, and a save killed at any moment leaves the old or the new file whole.
//
// Cases that need another user run in a forked child that gives up root; they are
// skipped when the suite does not run as root.
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"
#include "xls/XlError.h"
#include "xls/XlFileReplace.h"
#include "xls/XlWriter.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user and group the forked child switches to when a case needs someone other than root; files
// root made and folders root closed are then out of its reach.
constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534;
// When this variable holds a path, main runs SaveLoop on it instead of the tests;
// killedSavesLeaveAWholeFile starts this same binary with it set.
const char *const kSaveLoopVariable = "R7310_SAVE_LOOP";

// A file that cannot be opened reads as an empty array, so a missing target compares equal to an
// empty expectation.
QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE here record a failure and return from this helper only, not from the
// calling test.
void WriteFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The struct is zeroed first and the result of stat is not checked, so a path that cannot be read
// gives all-zero fields.
struct stat StatOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}

// Hidden entries are listed too, so a dot-named temporary file left beside the target shows up;
// sorting by name lets two listings be compared directly.
QStringList Entries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `save` in a forked child (as another user when asUser) and says how it went:
// 0 refused with a message holding `part`, 1 not refused, 2 refused otherwise.
int InChild(bool asUser, const std::function<void()> &save, const QString &part) {
  // The save runs in a child process, so its user switch and file size limit never touch the test
  // process.
  const pid_t pid = fork();
  if (pid == 0) {
    // Groups are dropped before the user, because once the user id is no longer root the group
    // calls would be refused; any failure ends the child with 3.
    if (asUser &&
        (setgroups(0, nullptr) != 0 || setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
         setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
      _exit(3);
    // Stays 1 when save returns without throwing.
    int code = 1;
    try {
      save();
    } catch (const XlError &e) {
      // Only an I/O error whose message holds `part` counts as the expected refusal; any other
      // error prints its message and gives 2.
      code = e.Kind() == XlErrorKind::Io && e.Message().contains(part) ? 0 : 2;
      if (code != 0)
        fprintf(stderr, "refused as: %s\n", qPrintable(e.Message()));
    }
    // _exit leaves at once, without running the exit handlers and destructors of state copied from
    // the parent.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal maps to 100 plus its number, e.g. SIGKILL (9) gives 109, which
  // cannot be mistaken for the codes 0 to 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A full report (65,536 rows) whose last row's eighth cell says which save wrote it.
struct FullReport {
  std::shared_ptr<XlApplication> app;
  std::shared_ptr<XlWorkbook> book;
  std::shared_ptr<XlWorksheet> sheet;
  FullReport() {
    app = XlEngine::CreateApplication();
    sheet = XlReportFixture::LayOut(*app, &book);
    for (int row = 2; row <= XlBookData::kMaxRows; ++row)
      XlReportFixture::WriteRow(*sheet, row, XlReportFixture::Sample(row));
  }
  // Puts "save N" into column 8 of the last row, so a reopened file shows which save produced it.
  void Mark(int save) {
    sheet->Cells(XlBookData::kMaxRows, 8)->SetValue(QStringLiteral("save %1").arg(save));
  }
};

// The child of the kill test: saves the full report over and over until killed.
int SaveLoop(const QString &path) {
  // SaveAs creates the file before "ready" goes out, and the flush sends it at once, so the parent
  // never kills the child before a whole file exists; the loop after it never returns.
  FullReport report;
  report.Mark(0);
  report.book->SaveAs(path);
  fprintf(stdout, "ready\n");
  fflush(stdout);
  for (int save = 1;; ++save) {
    report.Mark(save);
    report.book->Save();
  }
}

} // namespace

class TestXlFileReplace : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void newFileFollowsUmask_data();
  void newFileFollowsUmask();
  void replacedFileKeepsOwnerGroupAndMode();
  void refusals_data();
  void refusals();
  void linkIsFollowed_data();
  void linkIsFollowed();
  void staleTempFileGoes();
  void systemTextInTheUsersLanguage();
  void killedSavesLeaveAWholeFile();
};

// The expected mode is 0666 with the mask's bits removed, e.g. 0666 & ~077 = 0600.
void TestXlFileReplace::newFileFollowsUmask_data() {
  QTest::addColumn<int>("mask");
  QTest::addColumn<int>("mode");
  QTest::newRow("022") << 022 << 0644;
  QTest::newRow("077") << 077 << 0600;
  QTest::newRow("002") << 002 << 0664;
}

void TestXlFileReplace::newFileFollowsUmask() {
  QFETCH(int, mask);
  QFETCH(int, mode);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("new.xls"));
  // The umask belongs to the whole process, so it is set only around the write and then restored.
  const mode_t old = umask(mode_t(mask));
  XlFileReplace::Write(path, "new");
  umask(old);
  QCOMPARE(int(StatOf(path).st_mode & 07777), mode);
  QCOMPARE(ReadAll(path), QByteArray("new"));
  QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("new.xls")});
}

void TestXlFileReplace::replacedFileKeepsOwnerGroupAndMode() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kept.xls"));
  WriteFile(path, "old");
  const QByteArray native = QFile::encodeName(path);
  QCOMPARE(::chmod(native.constData(), 0620), 0);
  // Giving the file away needs root; without root the owner and group checks compare the test user
  // with itself.
  const bool root = geteuid() == 0;
  if (root)
    QCOMPARE(::chown(native.constData(), kOtherUser, kOtherGroup), 0);
  const struct stat before = StatOf(path);
  XlFileReplace::Write(path, "new");
  const struct stat after = StatOf(path);
  QCOMPARE(ReadAll(path), QByteArray("new"));
  // A new inode shows that the file was replaced by another one, not rewritten in place.
  QVERIFY(after.st_ino != before.st_ino); // replaced, not written into
  QCOMPARE(int(after.st_mode & 07777), 0620);
  QCOMPARE(after.st_uid, before.st_uid);
  QCOMPARE(after.st_gid, before.st_gid);
}

enum class Refusal { ReadOnly, Folder, FullDisk, OwnedByRoot, OwnerCannotBeKept, FolderClosed };
Q_DECLARE_METATYPE(Refusal)

void TestXlFileReplace::refusals_data() {
  QTest::addColumn<Refusal>("refusal");
  QTest::addColumn<bool>("asUser");
  QTest::addColumn<QString>("part"); // a part of the message
  const QString write = QStringLiteral("Невозможно записать файл");
  const QString readOnly = QStringLiteral("только для чтения");
  QTest::newRow("read-only file, as root or its owner") << Refusal::ReadOnly << false << readOnly;
  QTest::newRow("read-only file, as a user") << Refusal::ReadOnly << true << readOnly;
  QTest::newRow("root's file in the user's folder") << Refusal::OwnedByRoot << true << readOnly;
  QTest::newRow("writable file the user cannot give back to root")
      << Refusal::OwnerCannotBeKept << true << QStringLiteral("владельца и группу");
  QTest::newRow("writable file in a folder the user may not write")
      << Refusal::FolderClosed << true << write;
  QTest::newRow("a folder") << Refusal::Folder << false << QStringLiteral("папка");
  QTest::newRow("full disk") << Refusal::FullDisk << false << write;
}

void TestXlFileReplace::refusals() {
  QFETCH(Refusal, refusal);
  QFETCH(bool, asUser);
  QFETCH(QString, part);
  if (asUser && geteuid() != 0)
    QSKIP("needs root to play another user");
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  QString path = dir.filePath(QStringLiteral("report.xls"));
  const QByteArray native = QFile::encodeName(path);
  // The file size limit below is old.size() + 4096 = 304,096 bytes, so writing the 600,000 new
  // bytes fails partway through.
  QByteArray old(300000, 'o');
  QByteArray fresh(600000, 'n');
  WriteFile(path, old);
  switch (refusal) {
  case Refusal::ReadOnly:
    ::chmod(native.constData(), 0444);
    // With the folder open to everyone and the file the user's own, only the file's read-only mode
    // stands in the way.
    if (asUser) {
      ::chmod(folder.constData(), 0777);
      ::chown(native.constData(), kOtherUser, kOtherGroup);
    }
    break;
  case Refusal::OwnedByRoot: // root's 0644 file in a folder the user may write
    ::chmod(folder.constData(), 0777);
    break;
  case Refusal::OwnerCannotBeKept: // root's file anyone may write
    ::chmod(folder.constData(), 0777);
    ::chmod(native.constData(), 0666);
    break;
  case Refusal::FolderClosed: // the user's own file in root's folder
    ::chmod(folder.constData(), 0755);
    ::chown(native.constData(), kOtherUser, kOtherGroup);
    break;
  // The target is a folder, so old is cleared and its content is not compared afterwards.
  case Refusal::Folder:
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.xls")));
    path = dir.filePath(QStringLiteral("folder.xls"));
    old.clear();
    break;
  case Refusal::FullDisk:
    break;
  }
  // The listing and the stat taken before the save let the checks below prove that nothing was
  // added beside the target and that its inode and mode are unchanged.
  const QStringList entries = Entries(dir.path());
  const struct stat before = StatOf(path);
  const int result = InChild(
      asUser,
      [&] {
        if (refusal == Refusal::FullDisk) {
          // A file size limit stands in for a disk that fills up while writing.
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit small {};
          getrlimit(RLIMIT_FSIZE, &small);
          small.rlim_cur = rlim_t(old.size() + 4096);
          setrlimit(RLIMIT_FSIZE, &small);
        }
        XlFileReplace::Write(path, fresh);
      },
      part);
  QCOMPARE(result, 0);
  if (refusal != Refusal::Folder)
    QCOMPARE(ReadAll(path), old);
  QCOMPARE(StatOf(path).st_ino, before.st_ino);
  QCOMPARE(StatOf(path).st_mode, before.st_mode);
  QCOMPARE(Entries(dir.path()), entries);
}

// A relative link is resolved from its own folder, links/, which is why the target and the middle
// link are named relative to it.
void TestXlFileReplace::linkIsFollowed_data() {
  QTest::addColumn<bool>("relative");
  QTest::addColumn<bool>("chain");
  QTest::newRow("absolute link") << false << false;
  QTest::newRow("relative link") << true << false;
  QTest::newRow("link to a link") << true << true;
}

void TestXlFileReplace::linkIsFollowed() {
  QFETCH(bool, relative);
  QFETCH(bool, chain);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("reports")));
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("links")));
  const QString real = dir.filePath(QStringLiteral("reports/real.xls"));
  WriteFile(real, "old");
  const QString link = dir.filePath(QStringLiteral("links/link.xls"));
  QString to = relative ? QStringLiteral("../reports/real.xls") : real;
  if (chain) {
    const QString middle = dir.filePath(QStringLiteral("links/middle.xls"));
    QVERIFY(QFile::link(to, middle));
    to = QStringLiteral("middle.xls");
  }
  QCOMPARE(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link).constData()), 0);

  XlFileReplace::Write(link, "new");
  // The link stays a link; the content is replaced at the end of the chain, and the reports folder
  // holds only the real file afterwards.
  QVERIFY(QFileInfo(link).isSymLink());
  QCOMPARE(ReadAll(real), QByteArray("new"));
  QCOMPARE(ReadAll(link), QByteArray("new"));
  QCOMPARE(Entries(dir.filePath(QStringLiteral("reports"))),
           QStringList{QStringLiteral("real.xls")});
}

void TestXlFileReplace::staleTempFileGoes() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("report.xls"));
  // The temporary name is fixed for each target, a dot-name in the same folder, so a save killed
  // earlier leaves exactly this path behind.
  const QString stale = XlFileReplace::TempPathFor(path);
  QCOMPARE(stale, dir.filePath(QStringLiteral(".report.xls.r7310-save")));
  WriteFile(stale, "half a save");
  XlFileReplace::Write(path, "whole");
  QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("report.xls")});
  QCOMPARE(ReadAll(path), QByteArray("whole"));
}

void TestXlFileReplace::systemTextInTheUsersLanguage() {
  // The reason the system gives comes in the user's language, where the system has it.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no/such/folder/report.xls"));
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit 77 means the Russian locale is missing or the C library's text for ENOENT is still
    // English; the parent turns that into a skip.
    if (!setlocale(LC_ALL, "ru_RU.UTF-8") ||
        QString::fromLocal8Bit(strerror(ENOENT)) == QLatin1String("No such file or directory"))
      _exit(77);
    try {
      XlFileReplace::Write(path, "x");
    } catch (const XlError &e) {
      _exit(e.Message().contains(QStringLiteral("Нет такого файла или каталога")) ? 0 : 1);
    }
    // 2 when the write to a path under missing folders does not throw.
    _exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  QVERIFY(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    QSKIP("the system has no Russian locale or no Russian texts of the C library");
  QCOMPARE(WEXITSTATUS(status), 0);
}

void TestXlFileReplace::killedSavesLeaveAWholeFile() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("full.xls"));
  // A non-positive or unreadable R7310_KILL_ROUNDS falls back to 20 rounds.
  const int rounds = qEnvironmentVariableIntValue("R7310_KILL_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("R7310_KILL_ROUNDS")
                         : 20;
  QRandomGenerator random{quint32(QDateTime::currentMSecsSinceEpoch())};
  int lastSave = -1;
  for (int round = 0; round < rounds; ++round) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSaveLoopVariable), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Waits for the child's "ready", i.e. its first complete SaveAs of 65,536 rows, for up to 60
    // seconds.
    QVERIFY2(child.waitForReadyRead(60000), "the saving child never got going");
    // The kill lands 20 to 699 ms after "ready", at a different point in the save loop each round.
    QTest::qSleep(int(random.bounded(20, 700)));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());

    // Whatever moment the kill hit, the file opens whole, with every row.
    auto app = XlEngine::CreateApplication();
    auto sheet = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
    // A file cut off in the middle would not reach the last row, so this check catches a partly
    // written file.
    QCOMPARE(sheet->LastRow(1, 7), XlBookData::kMaxRows);
    const QString mark = sheet->Cells(XlBookData::kMaxRows, 8)->Value().ToText();
    QVERIFY2(mark.startsWith(QStringLiteral("save ")), qPrintable(mark));
    // "save 12" gives 12; a file from the first SaveAs gives 0.
    lastSave = mark.mid(5).toInt();
    app->Quit();
  }
  qInfo("%d killed runs of saves; the last file was save %d", rounds, lastSave);
  // A later save clears what a killed one left beside the file.
  XlFileReplace::Write(path, "new");
  QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("full.xls")});
}

int main(int argc, char **argv) {
  // The variable is read before anything else; the child mode sets the same default locale as the
  // parent's test and never runs the test slots.
  const QString loop = qEnvironmentVariable(kSaveLoopVariable);
  QCoreApplication app(argc, argv);
  if (!loop.isEmpty()) {
    QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
    return SaveLoop(loop);
  }
  TestXlFileReplace test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_xlfilereplace.moc"
