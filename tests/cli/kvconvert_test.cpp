// kvconvert run as a program on generated clips: a batch with a broken
// file, a DVD job's name and sizes, wrong arguments, the JSON events, a stop
// by signal mid-batch, and the format list.
#include "cli/page_choices.h"
#include "converter/av_converter.h"
#include "platform/event_loop.h"
#include "profiles/format_catalogue.h"
#include "tests/cli/kvconvert_fixture.h"

#include <QJsonArray>

#include <csignal>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using kvtest::EventNames;
using kvtest::JsonEvents;
using kvtest::kUsage;
using kvtest::KvConvert;
using kvtest::Lines;

// The middle file is random bytes that no reader recognises; the test checks that it neither stops
// the batch nor leaves an output behind.
TEST_F(KvConvert, BatchWithABrokenFileConvertsTheOthersAndNamesIt) {
  const std::string first = Clip("first.mp4", "mp4");
  const std::string broken = Dir.File("broken.mp4");
  clipgen::WriteRandomBytes(broken, 20000, 7);
  const std::string third = Clip("third.avi", "avi");

  // Status 1 means the batch ran but a file failed. Status 2 is kept for argument errors, as
  // WrongArgumentsExitWith2NamingWhatIsAllowed shows.
  EXPECT_EQ(Run({"-f", "avi", "-o", OutDir, first, broken, third}), 1) << Err;
  ExpectDecodes(OutDir + "/first(new).avi");
  ExpectDecodes(OutDir + "/third(new).avi");
  // Exactly two entries, so the broken file left no partial output in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(OutDir), fs::directory_iterator()), 2);
  const std::vector<std::string> lines = Lines(Err);
  ASSERT_GE(lines.size(), 2u) << Err;
  // The summary is the second-to-last line of standard error, and one "failed:" line per
  // unconverted file follows it. Here there are 3 files, 2 converted and 1 failed.
  EXPECT_EQ(lines[lines.size() - 2], "2 of 3 file(s) converted, 1 failed.") << Err;
  EXPECT_EQ(lines.back(), "  failed: " + broken + ": Unknown format") << Err;
  // The congratulation is only printed when every file converted, as in
  // WithoutAFormatConvertsToMp4.
  EXPECT_EQ(Err.find("Congratulations"), std::string::npos) << Err;
  // Without --json nothing goes to standard output; all reporting is on standard error.
  EXPECT_EQ(Out, "");
}

// A failure says what the libraries said about it, whatever the log level.
TEST_F(KvConvert, FailureNamesTheLibrarysOwnReason) {
  // FFV1 in Matroska accepts a 64x1 frame, so the input can be made. The MP4 job then fails when
  // its encoder opens.
  clipgen::TClipSpec spec = testsupport::SmallClip("mkv");
  spec.VideoCodec = "ffv1";
  spec.Width = 64;
  spec.Height = 1; // H.264 takes only even heights
  const std::string thin = testsupport::MakeClip(Dir, "thin.mkv", spec);

  // With --log-level none, the reason must still reach standard error, so it cannot come from the
  // log.
  EXPECT_EQ(Run({"-f", "mp4", "--log-level", "none", "-o", OutDir, thin}), 1) << Err;
  const std::vector<std::string> lines = Lines(Err);
  ASSERT_FALSE(lines.empty()) << Err;
  // The last line carries the library's message word for word, including the 64x1 size.
  EXPECT_EQ(lines.back(), "  failed: " + thin +
                              ": Error while opening codec for output stream #0.0: height not "
                              "divisible by 2 (64x1)")
      << Err;
}

// Without -f the command line writes MP4, whatever the option window's first
// format is, and a batch where every file converted is congratulated.
TEST_F(KvConvert, WithoutAFormatConvertsToMp4) {
  const std::string input = Clip("clip.avi", "avi");
  ASSERT_EQ(Run({"-o", OutDir, input}), 0) << Err;
  ExpectDecodes(OutDir + "/clip(new).mp4");
  // A single entry: the run writes its output and nothing else into the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(OutDir), fs::directory_iterator()), 1);
  // These lines must appear together and in this order, ending with the "1 of 1" count.
  EXPECT_NE(Err.find("\nCongratulations! The conversion has been complete.\nPlease check your "
                     "specified output folder for the converted file(s).\n1 of 1 file(s) "
                     "converted.\n"),
            std::string::npos)
      << Err;
}

// What --list-formats says a format's outputs end in is what a job of it
// writes.
TEST_F(KvConvert, ListedEndsOfNamesAreTheNamesWritten) {
  // The list is read once, then compared with what each format's job actually writes.
  ASSERT_EQ(Run({"--list-formats"}), 0) << Err;
  const std::vector<std::string> listed = Lines(Out);
  const std::string input = Clip("trip.mp4", "mp4");
  const struct {
    std::string Format;
    std::string Written;
  } cases[] = {
      {"other", "trip(new)__auto.mpg"}, {"psp", "trip(new).psp.mp4"}, {"rm20", "trip(new).rm"}};
  for (const auto& c : cases) {
    // The folder is emptied so that the existence check sees only this case's file.
    fs::remove_all(OutDir);
    ASSERT_EQ(Run({"-f", c.Format, "-o", OutDir, input}), 0) << c.Format << Err;
    ASSERT_TRUE(fs::exists(OutDir + "/" + c.Written)) << c.Format;
    // A format's line in the list starts with its name and two spaces, as in "dvd  _dvd_auto.mpg,
    // ...".
    const auto line = std::find_if(listed.begin(), listed.end(), [&](const std::string& l) {
      return l.starts_with(c.Format + "  ");
    });
    ASSERT_NE(line, listed.end()) << c.Format;
    // The part after ")" is the ending the list must show. For example, "trip(new).psp.mp4" gives
    // ".psp.mp4", and "trip(new)__auto.mpg" gives "__auto.mpg".
    EXPECT_NE(line->find(c.Written.substr(c.Written.find(')') + 1)), std::string::npos) << *line;
  }
}

TEST_F(KvConvert, HelpNamesTheDefaultFormatAndEndsWithExamples) {
  ASSERT_EQ(Run({"--help"}), 0) << Err;
  EXPECT_NE(Out.find("Default: mp4."), std::string::npos) << Out;
  const std::vector<std::string> lines = Lines(Out);
  const auto examples = std::find(lines.begin(), lines.end(), "Examples:");
  ASSERT_NE(examples, lines.end()) << Out;
  // This counts the lines from after "Examples:" to the end of the help, which must be two or
  // three.
  const long count = lines.end() - examples - 1;
  EXPECT_GE(count, 2);
  EXPECT_LE(count, 3);
  // Every line after the heading must be an example, so nothing may follow the examples.
  for (auto line = examples + 1; line != lines.end(); ++line)
    EXPECT_TRUE(line->starts_with("  kvconvert ")) << *line;
}

TEST_F(KvConvert, DvdJobWithTheNtscNormGetsItsNameAndSizes) {
  const std::string input = Clip("clip.avi", "avi");
  ASSERT_EQ(Run({"--format", "dvd", "--norm", "NTSC", "-o", OutDir, input}), 0) << Err;
  // The NTSC norm adds "_dvd_ntsc" to the name, matching the list's "_dvd_ntsc.mpg".
  const std::string output = OutDir + "/clip(new)_dvd_ntsc.mpg";
  ExpectDecodes(output);
  const testsupport::TMediaInfo info = testsupport::ProbeMedia(output);
  const testsupport::TStreamInfo* video = info.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Codec, "mpeg2video");
  EXPECT_EQ(video->Width, 720);
  EXPECT_EQ(video->Height, 480);
  // av_q2d divides the numerator by the denominator as doubles, the same division as 30000.0 /
  // 1001, so exact equality holds.
  EXPECT_EQ(av_q2d(video->FrameRate), 30000.0 / 1001);
  const testsupport::TStreamInfo* audio = info.First(AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->SampleRate, 48000);
}

TEST_F(KvConvert, WrongArgumentsExitWith2NamingWhatIsAllowed) {
  const std::string input = Clip("clip.avi", "avi");
  const struct {
    std::vector<std::string> Arguments;
    std::string Error;
  } cases[] = {
      {{"-f", "xyz", input},
       "Unknown format 'xyz'; the formats are vcd, svcd, dvd, 3gp, avi, flv, ipod, mkv, mov, mp4, "
       "ogg, psp, rm10, rm20, swf, wmv, m1v, m2v, aac, ac3, mp2, mp3, wav, wma, mpeg, other"},
      {{"-f", "avi", "--channels", "quad", input},
       "--channels quad: The choice 'aviAudioChannel' has no item 'quad' (items: Mono, Stereo)"},
      {{"-f", "avi", "--set", "aviVideoEncoder=Rv40", input},
       "--set aviVideoEncoder=Rv40: The choice 'aviVideoEncoder' has no item 'Rv40' (items: Auto, "
       "Divx, Xvid, X264, Ms-mpeg4, Ms-mpeg4v2, H263, H263p, H264, huffYUV, M-JPEG, Flv)"},
      {{"-f", "mp3", "--norm", "PAL", input},
       "--norm PAL: the mp3 format has no such choice (its choices: mp3AudioBitRate "
       "(--audio-bitrate), mp3AudioSampleRate (--sample-rate), mp3AudioChannel (--channels))"},
      {{"-f", "ipod", input},
       "The ipod format needs its profile: --ipod-item N (items: 1 MP3G4 QVGA/192kbps, 2 MP3G4 "
       "QVGA/384bps, 3 MP3G4 QVGA/600kbps, 4 MPEG4 QVGA/768kbps, 5 MP3G4 544 *416/2000kbps)"},
      {{"--bogus", input}, "Unknown option 'bogus'."},
      {{"-f", "avi"}, "No files to convert"},
      {{"-j", "-1", input}, "--jobs takes a whole number from 0 to 64, not '-1'"},
      {{"--start", "10", "--end", "5", input}, "--end (5) must come after --start (10)"},
      {{"--priority", "high", input}, "--priority takes idle, lowest, lower, normal, not 'high'"},
  };
  for (const auto& c : cases) {
    // Every case exits with 2, prints "kvconvert: ", the message and then the usage, and writes
    // nothing to standard output.
    EXPECT_EQ(Run(c.Arguments), 2) << c.Error;
    EXPECT_EQ(Err, "kvconvert: " + c.Error + "\n" + kUsage);
    EXPECT_EQ(Out, "");
  }
  EXPECT_FALSE(fs::exists(OutDir));
  // Only the clip is in the temporary folder. Neither the output folder nor the config and data
  // folders given through XDG variables were created.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1)
      << "only the input";
}

TEST_F(KvConvert, JsonEventsParseAndEndWithTheBatchEnd) {
  const std::string first = Clip("first.mp4", "mp4", 3);
  const std::string second = Clip("second.avi", "avi");
  // With -j 1 the files convert in order, so the first "finished" event below belongs to the first
  // file.
  ASSERT_EQ(Run({"--json", "-f", "mp3", "-o", OutDir, "-j", "1", first, second}), 0) << Err;
  const std::vector<QJsonObject> events = JsonEvents(Out);
  ASSERT_FALSE(events.empty());
  const std::vector<std::string> names = EventNames(events);
  const QJsonObject end = events.back();
  EXPECT_EQ(names.back(), "batch_end") << Out;
  // A default of -1 keeps a missing field from passing as 0.
  EXPECT_EQ(end.value("exit_status").toInt(-1), 0);
  EXPECT_EQ(end.value("files").toInt(), 2);
  EXPECT_EQ(end.value("converted").toInt(), 2);
  EXPECT_EQ(end.value("unconverted").toArray().size(), 0);

  // Each file: added, started, finished, in that order, with its output.
  for (const std::string& input : {first, second}) {
    // This collects the events naming this input, in order, leaving progress events out of the
    // sequence.
    std::vector<std::string> told;
    for (const QJsonObject& event : events)
      if (event.value("input").toString().toStdString() == input &&
          event.value("event").toString() != "progress")
        told.push_back(event.value("event").toString().toStdString());
    EXPECT_EQ(told, (std::vector<std::string>{"added", "started", "finished"})) << input;
  }
  // Because of -j 1, this first "finished" event is the first file's.
  const QJsonObject finished = *std::find_if(events.begin(), events.end(), [](const auto& e) {
    return e.value("event").toString() == "finished";
  });
  const std::string output = finished.value("output").toString().toStdString();
  EXPECT_EQ(output, OutDir + "/first(new).mp3");
  // The reported size must match the file on disk byte for byte.
  EXPECT_EQ(finished.value("size_bytes").toInteger(), static_cast<qint64>(fs::file_size(output)));
  EXPECT_EQ(finished.value("percent").toInt(), 100);
  // Log events carry the line and, for the converter's, its parts.
  const auto log = std::find_if(events.begin(), events.end(), [](const auto& e) {
    // Only a log event with an index comes from the converter, and only those carry the parts
    // checked below.
    return e.value("event").toString() == "log" && e.contains("index");
  });
  ASSERT_NE(log, events.end()) << Out;
  // The line is "#<index>.<level>: <message>". For example, index 0, level 2 and message "x" give
  // "#0.2: x".
  EXPECT_EQ(log->value("line").toString(), "#" + QString::number(log->value("index").toInt()) +
                                               "." + QString::number(log->value("level").toInt()) +
                                               ": " + log->value("message").toString());
}

// The figures of a file's "finished" event are the engine's last report
// for it, number for number: the same task run by the converter here gives
// the record they must equal.
TEST_F(KvConvert, JsonFiguresAreTheEnginesRecord) {
  const std::string clip = Clip("clip.avi", "avi");
  ASSERT_EQ(Run({"--json", "-f", "avi", "-o", OutDir, "-j", "1", clip}), 0) << Err;
  const std::vector<QJsonObject> events = JsonEvents(Out);
  const auto finished = std::find_if(events.begin(), events.end(), [](const auto& e) {
    return e.value("event").toString() == "finished";
  });
  ASSERT_NE(finished, events.end()) << Out;

  // The same file and format are converted here in-process, to get the engine's own last progress
  // record.
  platform::TEventLoop loop;
  converter::TAVConverter converter(loop);
  std::optional<converter::TProgressRecord> last;
  // Each report overwrites the last, so after the end `last` holds the final one.
  converter.SetOnTaskProgress([&](int, const converter::TProgressRecord& record) {
    last = record;
  });
  std::atomic<bool> ended = false;
  // The end callback sets the flag and wakes the loop, so RunUntil checks its condition again.
  converter.SetOnTaskEnd([&](const converter::TTaskOutcome&) {
    ended = true;
    loop.Wake();
  });
  ASSERT_TRUE(converter.LoadLibraries("", false)) << converter.LastError();
  const int index = converter.AddTask(clip);
  ASSERT_GE(index, 0) << converter.LastError();
  // The options come from the same request the command line builds for "-f avi". ApplyChoices
  // returns an empty string when every choice applied.
  profiles::TOptionModel options;
  cli::TBatchRequest request;
  request.FormatName = "avi";
  ASSERT_EQ(cli::ApplyChoices(request, options), "");
  // This is a folder of its own, apart from OutDir, where the command-line run already wrote.
  options.SetOutputDirectory(Dir.File("engine"));
  fs::create_directories(Dir.File("engine"));
  // The source is set before the output options are built from the model.
  options.SetSource(converter.TaskSource(index));
  const converter::TOutputOptions output = options.BuildOutputOptions(options.FormatName());
  ASSERT_TRUE(converter.SetTaskOutput(index, output.FileName, output)) << converter.LastError();
  // A single worker, like -j 1 in the command-line run.
  converter.Start(1);
  ASSERT_TRUE(loop.RunUntil([&] { return ended.load(); }, std::chrono::minutes(2)));
  ASSERT_TRUE(last);

  // Every figure must be equal exactly, not just near.
  EXPECT_EQ(finished->value("frame").toInt(), last->FrameNumber);
  EXPECT_EQ(finished->value("time_ms").toInt(), last->ConvertedMs);
  EXPECT_EQ(finished->value("size_bytes").toInteger(), last->WrittenBytes);
  EXPECT_EQ(finished->value("duration_ms").toInt(), last->TotalOutputMs);
  EXPECT_EQ(finished->value("bitrate_kbps").toDouble(), last->BitRateKbps);
  // Quality is widened to double; a float converts to double exactly, so the JSON value must match
  // it.
  EXPECT_EQ(finished->value("quality").toDouble(), static_cast<double>(last->Quality));
  EXPECT_EQ(finished->value("percent").toInt(), 100);
}

// Ctrl-C, SIGTERM and SIGHUP (a closed terminal) stop the running file with its output closed (it
// decodes), leave the next one unstarted and end with 130; with two workers
// and with one file at a time.
TEST_F(KvConvert, SignalMidBatchStopsWith130AndClosedOutputs) {
  // Long enough that the signal always lands mid-file: a small clip converts
  // many times faster than it plays.
  const double firstSeconds = 180;
  // 180 seconds keeps the first file converting when the signal arrives.
  const std::string first = Clip("first.mp4", "mp4", firstSeconds);
  const std::string second = Clip("second.mp4", "mp4", 1);
  const struct {
    int Signal;
    const char* Jobs;
  } cases[] = {{SIGINT, "1"}, {SIGTERM, "0"}, {SIGHUP, "1"}};
  for (const auto& c : cases) {
    fs::remove_all(OutDir);
    const auto run = Start({"--json", "-f", "avi", "-o", OutDir, "-j", c.Jobs, first, second});
    // The first progress event shows the first file is converting before the signal is sent.
    ASSERT_TRUE(run->WaitForOut("\"event\":\"progress\"")) << run->Out << run->Err;
    run->Signal(c.Signal);
    // Each of the three signals ends with 130.
    EXPECT_EQ(run->Finish(), 130) << run->Err;

    const std::vector<QJsonObject> events = JsonEvents(run->Out);
    ASSERT_FALSE(events.empty());
    const QJsonObject end = events.back();
    ASSERT_EQ(end.value("event").toString(), "batch_end") << run->Out;
    EXPECT_EQ(end.value("exit_status").toInt(), 130);
    EXPECT_EQ(end.value("stopped").toInt(), 1);
    EXPECT_EQ(end.value("not_started").toInt(), 1);
    const QJsonArray unconverted = end.value("unconverted").toArray();
    // The unconverted files are listed in input order: the stopped first file, then the unstarted
    // second.
    ASSERT_EQ(unconverted.size(), 2);
    EXPECT_EQ(unconverted[0].toObject().value("outcome").toString(), "stopped");
    EXPECT_EQ(unconverted[1].toObject().value("outcome").toString(), "not started");
    const std::string stopped = OutDir + "/first(new).avi";
    EXPECT_EQ(unconverted[0].toObject().value("output").toString().toStdString(), stopped);
    // A stopped output that decodes shows it was closed properly rather than cut off.
    ExpectDecodes(stopped);
    EXPECT_LT(testsupport::ProbeMedia(stopped).DurationSeconds, firstSeconds - 1)
        << "stopped before the end";
    // The second file never started, so it has no output.
    EXPECT_FALSE(fs::exists(OutDir + "/second(new).avi"));
  }
}

// The fan-out of the README: GNU parallel runs one kvconvert per file, two
// at a time; each call's exit status is the one of its file, its JSON
// events come as one group, and every output is whole.
TEST_F(KvConvert, GnuParallelRunsOneCallPerFileWithItsOwnExitStatus) {
  const std::string first = Clip("first.mp4", "mp4");
  const std::string second = Clip("second.avi", "avi", 2);
  const std::string broken = Dir.File("broken.mp4");
  clipgen::WriteRandomBytes(broken, 20000, 7);
  const std::string jobLog = Dir.File("jobs.log");
  // GNU parallel replaces {} with each file after ":::" and runs two calls at once. HOME points
  // into the temporary folder, and --will-cite suppresses parallel's citation notice.
  testsupport::TProgramRun run(
      "/usr/bin/parallel",
      {"--will-cite", "-j", "2", "--joblog", jobLog, KV_CONVERT_PROGRAM, "--json", "-j", "1",
       "-f", "avi", "-o", OutDir, "{}", ":::", first, second, broken},
      {{"HOME", Dir.File("home")},
       {"XDG_CONFIG_HOME", Dir.File("config")},
       {"XDG_DATA_HOME", Dir.File("data")}});
  // GNU parallel exits with the number of failed jobs, here the one call on the broken file.
  EXPECT_EQ(run.Finish(), 1) << "parallel counts the failed calls\n" << run.Err;

  // The job log: a header, then one line per call with its exit status
  // (the seventh column) and its command line, which ends with the file.
  std::map<std::string, int> exitStatus;
  const std::vector<std::string> log = Lines(testsupport::ReadWholeFile(jobLog));
  // The log holds a header plus one line for each of the three calls.
  ASSERT_EQ(log.size(), 4u) << testsupport::ReadWholeFile(jobLog);
  for (std::size_t i = 1; i < log.size(); ++i) {
    std::istringstream columns(log[i]);
    std::string column;
    // Reading the first seven blank-separated columns leaves the seventh, the call's exit status,
    // in `column`.
    for (int n = 0; n < 7; ++n)
      columns >> column;
    // The key is the text after the line's last space, the file that ends the call's command.
    exitStatus[log[i].substr(log[i].rfind(' ') + 1)] = std::stoi(column);
  }
  EXPECT_EQ(exitStatus, (std::map<std::string, int>{{first, 0}, {second, 0}, {broken, 1}}));

  // Each call's events in one piece: added (or failed), ..., batch_end.
  const std::vector<QJsonObject> events = JsonEvents(run.Out);
  std::map<std::string, int> ended;
  std::string input;
  for (const QJsonObject& event : events) {
    const QString name = event.value("event").toString();
    // A call names its file in "added", or in a "failed" event without an index.
    if (name == "added" || (name == "failed" && event.value("index").isNull()))
      input = event.value("input").toString().toStdString();
    if (name == "batch_end") {
      EXPECT_FALSE(input.empty()) << run.Out;
      // If the calls' events were interleaved, a batch_end would be credited to another call's
      // file or find `input` empty.
      ended[input] = event.value("exit_status").toInt(-1);
      input.clear();
    }
  }
  // The status each call reports in JSON must match what parallel recorded for it.
  EXPECT_EQ(ended, exitStatus) << run.Out;
  ExpectDecodes(OutDir + "/first(new).avi");
  ExpectDecodes(OutDir + "/second(new).avi");
  EXPECT_NEAR(testsupport::ProbeMedia(OutDir + "/second(new).avi").DurationSeconds, 2, 0.1);
  // Only the two good files produced outputs.
  EXPECT_EQ(std::distance(fs::directory_iterator(OutDir), fs::directory_iterator()), 2);
}

TEST_F(KvConvert, ListFormatsNamesEveryFormatWithItsChoices) {
  ASSERT_EQ(Run({"--list-formats"}), 0) << Err;
  std::vector<std::string> formats;
  // Format lines are those that are not indented and contain two spaces; the name is the text
  // before the spaces.
  for (const std::string& line : Lines(Out))
    if (!line.empty() && line[0] != ' ' && line.find("  ") != std::string::npos)
      formats.push_back(line.substr(0, line.find("  ")));
  std::vector<std::string> expected;
  for (const profiles::TPage& page : profiles::Pages())
    expected.emplace_back(page.FormatName);
  // The catalogue has 24 pages, and "mpeg" and "other" follow them. That gives the 26 formats
  // named in the unknown-format error.
  ASSERT_EQ(expected.size(), 24u);
  expected.insert(expected.end(), {"mpeg", "other"});
  EXPECT_EQ(formats, expected) << Out;
  EXPECT_NE(Out.find("\ndvd  _dvd_auto.mpg, _dvd_pal.mpg or _dvd_ntsc.mpg\n"), std::string::npos)
      << Out;
  // The "other" format is described as a DVD job, and its devNorm choice is listed right under it.
  EXPECT_NE(Out.find("\nother  a DVD job: __auto.mpg, __pal.mpg or __ntsc.mpg\n"
                     "    devNorm (--norm): Auto | PAL | NTSC; default: Auto\n"),
            std::string::npos)
      << Out;
  EXPECT_NE(Out.find("\n    devNorm (--norm): Auto | PAL | NTSC; default: Auto\n"),
            std::string::npos)
      << Out;
  EXPECT_NE(Out.find("\n    aviAudioSampleRate (--sample-rate): 22050 | 24000 | 44100 | 48000; "
                     "default: none\n"),
            std::string::npos)
      << Out;
  // A format without choices says so on the next line.
  EXPECT_NE(Out.find("\nmp4  .mp4\n    no choices\n"), std::string::npos) << Out;
}

} // namespace
