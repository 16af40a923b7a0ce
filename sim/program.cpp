// SPDX-License-Identifier: MIT
#include "sim/program.h"

#include <cmath>
#include <cstring>

#include "console/sjis.h"

namespace sim {

namespace {

using console::LineEnd;

// The questions and the report's texts, in Shift JIS.
struct Texts {
  std::string runQuestion = console::sjis("実行します (y/n)");
  std::string minutesQuestion = console::sjis("Stop by How minites 1~10 ");
  std::string angleQuestion =
      console::sjis("運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。");
  std::string speedQuestion = console::sjis("運動ベクトルの速さ。地球の速度を１。");
  std::string distanceQuestion = console::sjis("太陽からの距離。地球の軌道半径が１。。");
  std::string stopQuestion = console::sjis("Are you want to stop now(y/n)?");
};

const Texts& texts() {
  static const Texts t;
  return t;
}

// The number in a text of two decimal digits, as a double.
double twoDigitValue(const std::string& text) {
  double value = 0.0;
  for (char c : text) {
    if (c >= '0' && c <= '9') value = value * 10.0 + (c - '0');
  }
  return value;
}

void appendHex4(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

ProgramConfig orbfineConfig() { return ProgramConfig{kFineTolerance, "ORBFINE "}; }
ProgramConfig orbwideConfig() { return ProgramConfig{kWideTolerance, "ORBWIDE "}; }

Program::Program(console::Console& console, console::Clock& clock, const ProgramConfig& config,
                 Redraw redraw)
    : console_(console),
      clock_(clock),
      config_(config),
      redraw_(redraw),
      statusLine_(console, redraw) {
  orbit_.stepTolerance = config.stepTolerance;
}

EndReason Program::run() {
  EndReason reason = EndReason::kError;
  try {
    try {
      mainLine();
    } catch (const console::NumberedError& error) {
      reportFatalError(error);
    }
  } catch (const console::Break&) {
    // "*Break*" stands after what was typed; then the key wait.
    console_.keyWait();
    reason = EndReason::kBreak;
  } catch (const console::MainLineEnd& end) {
    reason = static_cast<EndReason>(end.reason);
  }
  console_.presentEnd();
  return reason;
}

void Program::readClock() {
  const console::ClockText text = clock_.timeOfDay();
  // The clock shows one text for a whole second, over many passes: the
  // texts and the value, made from it alone, already stand. (The eight
  // characters compared as one word.)
  if (flow_.clockText.size() == 8 && std::memcmp(text.chars, lastClockText_.chars, 8) == 0) return;
  lastClockText_ = text;
  flow_.clockText.assign(text.chars, 8);
  flow_.minuteText.assign(text.chars + 3, 2);
  flow_.secondText.assign(text.chars + 6, 2);
  flow_.clockNow =
      static_cast<float>(twoDigitValue(flow_.minuteText) * 100.0 + twoDigitValue(flow_.secondText));
}

void Program::updateCheckpointTarget() {
  // Checkpoint k lies k x checkMinutes minutes after the clock reference,
  // its minute wrapped within the hour, so that stop questions keep coming
  // across the hour. The minutes are whole numbers: the product and its
  // remainder are exact in double for any number of checkpoints.
  const double startMinute = std::floor(static_cast<double>(flow_.clockStart) / 100.0);
  const double startSecond = static_cast<double>(flow_.clockStart) - startMinute * 100.0;
  const double offset = std::fmod(
      static_cast<double>(flow_.checkMinutes) * static_cast<double>(flow_.checkIndex), 60.0);
  const double minute = std::fmod(startMinute + offset, 60.0);
  target_ = static_cast<float>(minute * 100.0 + startSecond);
}

void Program::mainLine() {
  const Texts& t = texts();

  // Opening.
  flow_.checkIndex = 1.0f;
  console_.setupScreen();
  orbit_.gravParam = kGravParam;
  console_.clearScreen();
  drawIntroFigure(console_);  // leaves the cursor at 1, 1: the questions start at the top
  orbit_.timeStep = kStartTimeStep;
  console_.inputText(t.runQuestion, flow_.runAnswer);
  if (flow_.runAnswer == "n") endProgram(EndReason::kDeclined);
  for (;;) {
    console_.inputNumber(t.minutesQuestion, flow_.checkMinutes);
    // The sum is a single and its integer part a single: halves go up.
    flow_.checkMinutes = std::floor(flow_.checkMinutes + 0.5f);
    if (flow_.checkMinutes < 1.0f) continue;
    if (10.0f < flow_.checkMinutes) continue;
    break;
  }
  readClock();
  flow_.clockStart = flow_.clockNow;
  updateCheckpointTarget();

  // Launch.
  console_.clearScreen();
  drawPlotFrame(console_);
  // Each answer kept as typed once it is read (a picture tells them).
  std::string typed;
  console_.inputNumber(t.angleQuestion, orbit_.angleDeg, &typed);
  launchEntries_.angle = typed;
  console_.inputNumber(t.speedQuestion, orbit_.speedRel, &typed);
  launchEntries_.speed = typed;
  console_.inputNumber(t.distanceQuestion, orbit_.distanceRel, &typed);
  launchEntries_.distance = typed;
  setInitialState(orbit_);

  // The main loop: not paced, no end condition of its own.
  for (;;) {
    if (!runPasses(kPassesAStretch)) continue;
    flow_.checkIndex = flow_.checkIndex + 1.0f;
    updateCheckpointTarget();
    console_.inputText(t.stopQuestion, flow_.stopAnswer);
    // Only the stop question changes the answer: looked at after it
    // rather than on every pass.
    if (flow_.stopAnswer == "y") endProgram(EndReason::kStopped);
    ++passes_;
    console_.idle();
  }
}

bool Program::runPasses(int count) {
  for (int i = 0; i < count; ++i) {
    if (computePass()) return true;
    ++passes_;
    console_.idle();
  }
  return false;
}

bool Program::computePass() {
  integrateStep(orbit_);
  plotPoint(console_, plot_, orbit_, redraw_);
  finishStep(orbit_);
  statusLine_.show(orbit_);
  adaptTimeStep(orbit_);
  readClock();
  return flow_.clockNow == target_;
}

void Program::reportFatalError(const console::NumberedError& error) {
  console_.lineEnd();
  console_.printText(console::errorMessage(error.number), LineEnd::kYes);
  std::string where = "module=";
  where += config_.moduleName;
  where += " at address ";
  appendHex4(where, error.address.segment);
  where += ':';
  appendHex4(where, error.address.offset);
  console_.printText(where, LineEnd::kYes);
  console_.keyWait();
  endProgram(EndReason::kError);
}

}  // namespace sim
