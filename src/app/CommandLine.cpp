/*
 * Parses the command line into a CommandLine record without touching the window system. The
 * program's four own options carry help text; the toolkit's options are added hidden, so that the
 * parser accepts them, while the window system still reads them from argv itself. A parse error or
 * a stray positional argument gives exit code 2, with the error and the usage on err. --help or
 * --version give exit code 0, with their text on out. Otherwise run stays true, with port and
 * settings filled in, or empty when not given.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
// Options the window system takes from the command line itself.
const QStringList kToolkitValueOptions = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
    QStringLiteral("qwindowicon"),     QStringLiteral("qwindowtitle"),
    QStringLiteral("session"),         QStringLiteral("display"),
    QStringLiteral("style"),           QStringLiteral("stylesheet")};
const QStringList kToolkitFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
} // namespace

CommandLine CommandLine::Parse(const QStringList &args) {
  QCommandLineParser parser;
  // "-platform offscreen" is one option, as the window system reads it.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Программа для микроомметра 7310: измерения и отчеты."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Показать эту справку."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Показать версию программы."));
  const QCommandLineOption port(
      QStringLiteral("port"),
      QStringLiteral("Порт прибора на этот запуск (устройство или COMn); файл настроек не "
                     "меняется."),
      QStringLiteral("DEVICE"));
  const QCommandLineOption settings(
      QStringLiteral("settings"), QStringLiteral("Файл настроек вместо файла рядом с программой."),
      QStringLiteral("FILE"));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(port);
  parser.addOption(settings);
  // These options are added as taking a value, so that "-style fusion" consumes "fusion" instead
  // of leaving it as a positional argument, which would be rejected below.
  for (const QString &name : kToolkitValueOptions) {
    QCommandLineOption o(name, QString(), QStringLiteral("value"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const QString &name : kToolkitFlags) {
    QCommandLineOption o(name);
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }

  CommandLine cl;
  // The checks come in a fixed order: a parse error, then a stray argument, then help, then
  // version. So "--help extra" reports the extra argument with exit code 2, and giving both --help
  // and --version prints only the help.
  if (!parser.parse(args)) {
    cl.run = false;
    cl.exitCode = 2;
    cl.err = parser.errorText() + QLatin1Char('\n') + parser.helpText();
    return cl;
  }
  if (!parser.positionalArguments().isEmpty()) {
    cl.run = false;
    cl.exitCode = 2;
    cl.err =
        QStringLiteral("Лишний аргумент: %1\n").arg(parser.positionalArguments().constFirst()) +
        parser.helpText();
    return cl;
  }
  if (parser.isSet(help)) {
    cl.run = false;
    cl.out = parser.helpText();
    return cl;
  }
  if (parser.isSet(version)) {
    cl.run = false;
    cl.out = QCoreApplication::applicationName() + QLatin1Char(' ') +
             QCoreApplication::applicationVersion() + QLatin1Char('\n');
    return cl;
  }
  // value() of an option that is not given is an empty string.
  cl.port = parser.value(port);
  cl.settings = parser.value(settings);
  return cl;
}
