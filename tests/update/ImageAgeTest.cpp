/*
 * Tests JudgeImageAge alone, and then whole runs against a gamepad on 1.23 where the age of the
 * chosen image changes the confirmation box and the run request decides whether an older or
 * identical image may go on. Each run case sets the request on the window thread, adds one record
 * of the case's version, answers the box, and checks the outcome, the box's text and whether
 * CMD_BEGIN was sent.
 */
#include "update/ImageAge.h"

#include "UpdateFixture.h"

namespace {

FirmwareHeader Image(uint16_t version, uint16_t beta) {
    FirmwareHeader header;
    header.version = version;
    header.beta = beta;
    return header;
}

// The version goes in the low 16 bits, the beta in the high 16: 123 beta 2 gives 123 | (2 << 16) =
// 131195.
uint32_t Reported(uint16_t version, uint16_t beta) {
    return version | (uint32_t{beta} << 16);
}

// A beta of 0 is the release, which ranks above the betas of its version; the last case uses high
// values in both fields of the reported number.
TEST(JudgeImageAge, ComparesVersionThenBeta) {
    const struct {
        uint16_t version, beta, deviceVersion, deviceBeta;
        EImageAge age;
    } kCases[] = {
        {124, 0, 123, 0, EImageAge::Newer},
        {122, 0, 123, 0, EImageAge::Older},
        {123, 0, 123, 0, EImageAge::Same},
        {123, 2, 123, 2, EImageAge::Same},
        {123, 0, 123, 2, EImageAge::Newer},  // the release after its betas
        {123, 2, 123, 0, EImageAge::Older},
        {123, 3, 123, 2, EImageAge::Newer},
        {123, 1, 123, 2, EImageAge::Older},
        {124, 1, 123, 0, EImageAge::Newer},  // a beta of a later version
        {105, 0, 150, 0, EImageAge::Older},
        {0xFFFF, 0, 0x5A5A, 0x5A5A, EImageAge::Newer},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(JudgeImageAge(Image(c.version, c.beta), Reported(c.deviceVersion, c.deviceBeta)),
                  c.age)
            << c.version << " beta " << c.beta << " on " << c.deviceVersion << " beta "
            << c.deviceBeta;
    }
}

// `request`'s first field allows an older image, its second the same one: {false, true} refuses
// 1.05, {true, false} refuses 1.23.
struct CAgeCase {
    const char* name;
    uint16_t version;
    CRunRequest request;
    EMessageBoxAnswer answer;
    ERunOutcome outcome;
    std::string shown;  // the box the run showed, after the caption
};

void PrintTo(const CAgeCase& c, std::ostream* os) {
    *os << c.name;
}

// The box under the program's caption; a confirmation ends with the signature's line.
std::string Box(const char* kind, const std::string& text) {
    // An "ok" box is a refusal and has no signature line; each confirmation ends with "Not
    // signed.".
    const std::string signature = std::string(kind) == "ok" ? "" : "Not signed.\n";
    return std::string("box:") + kind + ":" + LoadText(kTextCaption) + ":" + text + signature;
}

class ImageAgeRun : public UpdateFixture, public ::testing::WithParamInterface<CAgeCase> {};

// The gamepad has 1.23. The window's request asks for an older or the same image (an older one
// with Cancel as the default); a request that does not allow it refuses it before asking.
TEST_P(ImageAgeRun, TheConfirmationSaysItAndTheRequestDecides) {
    const CAgeCase& c = GetParam();
    StartGamepad();
    StartDialog();
    // Set on the window thread before the click, so the run reads this request.
    m_harness->OnWindowThread([&] { m_harness->dialog().SetRunRequest(c.request); });
    m_package.Add(0x1A5C, 100, c.version);
    RunUpdate(m_packagePath, {c.answer});
    const auto events = RunEvents();
    EXPECT_EQ(m_harness->dialog().LastRunOutcome(), c.outcome);
    EXPECT_TRUE(Contains(events, c.shown)) << ::testing::PrintToString(events);
    // Only a run that went on sent CMD_BEGIN; a refused or cancelled one sent none.
    EXPECT_EQ(CountCommand(CMD_BEGIN), c.outcome == ERunOutcome::Succeeded ? 1u : 0u);
}

const std::string kOlderLine = "This firmware is older than the one on the gamepad.\n";
// A newer image goes on even with neither allowed, as the last case shows.
const CAgeCase kAgeCases[] = {
    {"Newer",
     257,
     {},
     EMessageBoxAnswer::Ok,
     ERunOutcome::Succeeded,
     Box("okcancel", "New firmware 2.57 and current is 1.23\n")},
    {"OlderConfirmed",
     105,
     {},
     EMessageBoxAnswer::Ok,
     ERunOutcome::Succeeded,
     Box("okcancel,default cancel", "New firmware 1.05 and current is 1.23\n" + kOlderLine)},
    {"OlderCancelled",
     105,
     {},
     EMessageBoxAnswer::Cancel,
     ERunOutcome::ConfirmationCancelled,
     Box("okcancel,default cancel", "New firmware 1.05 and current is 1.23\n" + kOlderLine)},
    {"Same",
     123,
     {},
     EMessageBoxAnswer::Ok,
     ERunOutcome::Succeeded,
     Box("okcancel",
         "New firmware 1.23 and current is 1.23\nThe gamepad already has this firmware.\n")},
    {"OlderNotAllowed",
     105,
     {false, true},
     EMessageBoxAnswer::Ok,
     ERunOutcome::OlderImage,
     Box("ok",
         "This firmware (1.05) is older than the one on the gamepad (1.23). Nothing was sent to "
         "it.")},
    {"SameNotAllowed",
     123,
     {true, false},
     EMessageBoxAnswer::Ok,
     ERunOutcome::AlreadyCurrent,
     Box("ok", "The gamepad already has this firmware (1.23). Nothing was sent to it.")},
    {"NewerWithNeitherAllowed",
     124,
     {false, false},
     EMessageBoxAnswer::Ok,
     ERunOutcome::Succeeded,
     Box("okcancel", "New firmware 1.24 and current is 1.23\n")},
};

// Test names come from the cases' names.
INSTANTIATE_TEST_SUITE_P(Ages, ImageAgeRun, ::testing::ValuesIn(kAgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
