#include "cli/calcrun.h"

#include "cli/calcinput.h"
#include "cli/calcoptions.h"
#include "cli/calcfit.h"
#include "cli/tablesources.h"
#include "engine/isotopes.h"
#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "export/safefile.h"
#include "export/samefile.h"
#include "observed/observedimport.h"

#include <filesystem>
#include <optional>
#include <ostream>

namespace velmora {

namespace {

struct Run {
    CommandLine line;
    SourcedRequest sourced;
    std::optional<ObservedSpectrum> observed;
    Spectrum spectrum;
    StickSpectrum sticks;
    bool warning = false;  // lines lost, or a fit judged poor
    const std::atomic<bool>* interrupt = nullptr;

    bool interrupted() const { return interrupt && interrupt->load(); }
};

void say(std::ostream& err, const std::string& message)
{
    err << "velmora-calc: " << message << '\n';
}

// Why -o must not be written: it is a TABLE or the observed spectrum (or its spectrometer
// partner) under another name, and writing it would destroy the input.
std::optional<std::string> outputOverwritesInput(const CommandLine& line)
{
    if (!line.output)
        return std::nullopt;
    std::vector<std::filesystem::path> inputs;
    for (const std::string& table : line.tables)
        if (table != "-")
            inputs.emplace_back(table);
    if (line.observed)
        for (auto& p : observedInputFiles(*line.observed))
            inputs.push_back(std::move(p));
    return overwritesInput(*line.output, inputs);
}

// Every TABLE read before anything is calculated.
std::optional<int> readTables(Run& run, std::istream& in, std::ostream& err)
{
    for (const std::string& name : run.line.tables) {
        TableSource source = readTableArgument(name, in);
        if (run.interrupted())
            return kInterrupted;
        if (source.error) {
            say(err, "cannot read " + quotedName(name) + ": " + *source.error);
            return kRefused;
        }
        SourceRead read = readSource(*source.text);
        if (!read.source) {
            say(err, shownName(name) + ": " + read.error);
            return kRefused;
        }
        if (auto refusal = addSource(std::move(*read.source), name, run.sourced)) {
            say(err, *refusal);
            return kRefused;
        }
    }
    return std::nullopt;
}

std::optional<int> importObserved(Run& run, std::ostream& err)
{
    const std::string& name = *run.line.observed;
    ObservedImport imported = importObservedSpectrum(name);
    if (imported.error) {
        err << "velmora-calc: " << shownName(name);
        if (imported.errorLine > 0)
            err << ", line " << imported.errorLine;
        err << ": " << *imported.error << '\n';
        return kRefused;
    }
    if (auto refusal = placeObserved(*imported.spectrum, name, run.line.settings, commandLineNames(), run.sourced)) {
        say(err, *refusal);
        return kRefused;
    }
    run.observed = std::move(*imported.spectrum);
    return std::nullopt;
}

// The request from the TABLEs and the options; the observed spectrum comes first, so that a file
// the import refuses stops everything before any calculation.
std::optional<int> prepare(Run& run, std::istream& in, std::ostream& err)
{
    if (auto status = readTables(run, in, err))
        return status;
    const SettingNames& names = commandLineNames();
    if (auto refusal = applyGiven(run.line.settings, names, run.sourced)) {
        say(err, *refusal);
        return kRefused;
    }
    if (auto refusal = applyFieldAxis(run.line, run.sourced.request)) {
        say(err, *refusal);
        return kRefused;
    }
    if (run.line.observed)
        if (auto status = importObserved(run, err))
            return status;
    if (auto refusal = settingsRefusal(run.line.settings, names, run.sourced)) {
        say(err, *refusal);
        return kRefused;
    }
    purgeTables(run.sourced.request);
    return std::nullopt;
}

int statusOf(StopReason stop)
{
    switch (stop) {
    case StopReason::None:
        return kDone;
    case StopReason::NoCoupling:
    case StopReason::NothingToNormalise:
        return kNothingToCalculate;
    // A spectrum that cancels to rounding noise would be blown up to nonsense: refused, as the
    // wrong result it would be, not passed over as an empty input.
    case StopReason::OnlyRounding:
    case StopReason::InvalidInput:
    case StopReason::RangeTooWide:
    case StopReason::LineShapeRefused:
    case StopReason::TooMuchWork:
        return kRefused;
    case StopReason::Cancelled:
        return kInterrupted;
    }
    return kRefused;
}

// The calculation, its messages passed on; the exit status when it stops without a spectrum.
std::optional<int> calculateRun(Run& run, std::ostream& err)
{
    CalcResult result = calculate(run.sourced.request, run.interrupt);
    if (result.stop == StopReason::Cancelled)
        return kInterrupted;
    const ShownMessages shown = shownMessages(result.messages, result.peakNotFound);
    for (const std::string& m : shown.lines)
        err << m << '\n';
    if (shown.moreLost)
        say(err, *shown.moreLost);
    run.warning = result.peakNotFound > 0;
    if (!result.finished())
        return statusOf(result.stop);
    run.spectrum = std::move(result.spectrum);
    run.sticks = std::move(result.sticks);
    return std::nullopt;
}

// Fits from the request and replaces it with the values as fitted, reporting each value, the
// shares, the residuals, the notes and the verdict; the spectrum is then that of the fitted
// request, calculated as any other.
std::optional<int> fitRun(Run& run, std::ostream& err)
{
    static const std::atomic<bool> never{false};
    CalcFitCall call;
    call.request = &run.sourced.request;
    call.observed = &*run.observed;
    call.free = run.line.freeNames;
    call.fix = run.line.fixNames;
    call.seed = run.line.seed.value_or(1);
    call.cancel = run.interrupt ? run.interrupt : &never;
    if (auto failure = callFitModule(call)) {
        say(err, *failure);
        return kRefused;
    }
    if (call.cancelled)
        return kInterrupted;
    if (call.refusal) {
        say(err, *call.refusal);
        return kRefused;
    }
    for (const std::string& line : call.report)
        err << line << '\n';
    for (const std::string& reason : call.poorReasons)
        say(err, "poor fit: " + reason);
    const bool poor = !call.poorReasons.empty();
    run.sourced.request = std::move(call.fitted);
    if (auto status = calculateRun(run, err))
        return status;
    run.warning = run.warning || poor;
    return std::nullopt;
}

// The --sticks list: each line's field as the axis shows it (from the centre in gauss, 6
// decimals, unless asked otherwise) and its intensity, the intensities adding up to 100, one
// line each in increasing field.
std::string stickListText(const StickSpectrum& sticks, const FieldAxis& axis, long double origin)
{
    std::string out;
    out.reserve(sticks.lines.size() * 24);
    const int decimals = fieldDecimals(axis.unit);
    for (const StickLine& line : sticks.lines) {
        out += formatFixed(axis.classic() ? static_cast<long double>(line.field) : shownField(line.field, axis, origin),
                           0, decimals);
        out += '\t';
        out += formatFixed(line.intensity, 0, 6);
        out += '\n';
    }
    return out;
}

int writeOutput(const Run& run, const std::string& bytes, std::ostream& out, std::ostream& err)
{
    if (run.interrupted())
        return kInterrupted;
    if (run.line.output) {
        const auto failure = saveFileAtomically(*run.line.output, bytes, SaveTarget::UserFile, run.interrupt);
        if (run.interrupted())
            return kInterrupted;
        if (failure) {
            say(err, *failure);
            return kRefused;
        }
        return kDone;
    }
    out << bytes;
    out.flush();
    if (!out) {
        say(err, "cannot write to standard output");
        return kRefused;
    }
    return kDone;
}

// The file of the run: the line list, the observed-and-calculated file or the calculated one.
int writeRun(const Run& run, std::ostream& out, std::ostream& err)
{
    std::string bytes;
    if (run.line.sticks) {
        bytes = stickListText(run.sticks, run.line.axis, fieldOrigin(run.sourced.request));
    } else if (run.observed) {
        ObservedCalculatedFile file =
            observedCalculatedFile(*run.line.observed, run.sourced.request, *run.observed, run.spectrum, run.line.axis);
        if (file.error) {
            say(err, *file.error);
            return kRefused;
        }
        bytes = std::move(file.bytes);
    } else {
        bytes = calculatedSpectrumFile(run.sourced.request, run.spectrum, run.line.axis);
    }
    const int written = writeOutput(run, bytes, out, err);
    if (written != kDone)
        return written;
    return run.warning ? kWrittenWithWarning : kDone;
}

}  // namespace

int runCalc(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const std::atomic<bool>* interrupt)
{
    Run run;
    run.interrupt = interrupt;
    CommandLineRead read = readCommandLine(args);
    if (read.refusal) {
        say(err, *read.refusal);
        return kRefused;
    }
    run.line = std::move(read.line);
    if (run.line.help) {
        out << usageText();
        return kDone;
    }
    if (run.line.isotopes)
        return writeOutput(run, isotopeTableText(), out, err);
    if (auto refusal = outputOverwritesInput(run.line)) {
        say(err, *refusal);
        return kRefused;
    }
    if (auto status = prepare(run, in, err))
        return *status;
    if (auto status = calculateRun(run, err))
        return *status;
    if (run.line.fit)
        if (auto status = fitRun(run, err))
            return *status;
    return writeRun(run, out, err);
}

}  // namespace velmora
