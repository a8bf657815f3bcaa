#include "Outcome.h"

int Conclude(const CConsoleOutput& output, const COutcomeReport& report, const CJsonObject& extra) {
    // A box that said the outcome already is not said twice: the message alone says it.
    output.TakeBox(report.message);
    if (!report.message.empty()) {
        output.Error(report.message);
    }
    CJsonObject result;
    result.Add("event", "result")
        .Add("outcome", report.name)
        .Add("exit_code", int64_t{report.exitCode});
    if (!report.message.empty()) {
        result.Add("message", report.message);
    }
    output.JsonLine(result.Merge(extra).Text());
    return report.exitCode;
}
