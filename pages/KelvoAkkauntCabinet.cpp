// The cabinet: balance displays, the marker, operation and referral lists, the referral link,
// the top-up calculator and the contact shortcuts.
#include <charconv>
#include <cmath>
#include <limits>

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "pages/KelvoAkkaunt.h"
#include "authoring/EditMyReal.h"
#include "authoring/OperationWithTargets.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/TextureLoader.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Clipboard.h"
#include "platform/os/Links.h"

namespace kelvo {

namespace {

// RowText callers in MyPay pick between these two: green for a credit, red for a debit, both fully
// opaque.
constexpr Color credit{0, 1, 0, 1};
constexpr Color debit{1, 0, 0, 1};
// One press of plus or minus moves the top-up amount by this much. The literal "1000" that
// PlusMinusBalans puts into an empty field is the same step counted from zero, so the two have to
// change together.
constexpr int topUpStep = 1000;
// Roubles for one unit of the balansKelvo display; ChangeBalans divides the entered amount by it,
// so 655 roubles make 10 units.
constexpr float unitRate = 65.5f;

// The Text of a named child ("Number/Text"); null when the row lacks it.
Text* RowText(Element& row, std::string_view path) {
    Element* e = row.Find(path);
    return e ? e->GetComponent<Text>() : nullptr;
}

void SetRowText(Element& row, std::string_view path, const std::string& text) {
    if (Text* t = RowText(row, path)) t->text = text;
}

// The whole text must be one int: from_chars skips no leading blanks and takes no plus sign, and
// the check on `end` refuses trailing characters. So "1500" and "-5" are read, while "", " 5",
// "+5", "12a" and a number beyond the int range give nullopt.
std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The parameters are taken by value because the coroutine goes on using them after the co_await,
// when the caller's own strings may be gone. The other routines here do the same.
Routine KelvoAkkaunt::GetBalans(std::string id, Ref<Text> target) {
    const auto answer = co_await account::Service().UserBalans(id);
    if (!answer) co_return;
    if (target) target->text = answer.Text() + " Р";
    const auto balance = account::ParseBalance(answer.Text());
    if (!balance) {
        Log::Error("userBalans: the balance is not a whole number: " + answer.Text());
        co_return;
    }
    // The caption offers payment from the balance once it covers the 149 roubles: 149 passes the
    // test, 148 does not.
    if (buttonBalanseText) buttonBalanseText->text = *balance > 148 ? "Оплатить\n149 руб с баланса" : "Оплатить\n149 руб";
}

Routine KelvoAkkaunt::revBalans(account::QueryJson record) {
    const auto answer = co_await account::Service().UserBalans(record.ID);
    if (!answer) co_return;
    // A sign-out or another sign-in while the answer travelled has the last word: writing this
    // record back would sign the user in again, or as someone else.
    const account::AccountFiles files;
    // The file is read again after the wait, not before it, since only its present state tells
    // whether this user is still signed in.
    const auto current = files.ReadAccount();
    if (!current || current->ID != record.ID) co_return;
    // The answer is checked before it replaces UF_BALANS, so a reply that is no whole number never
    // reaches the file.
    if (!account::ParseBalance(answer.Text())) {
        Log::Error("userBalans: the balance is not a whole number; the account file keeps the old one");
        co_return;
    }
    record.UF_BALANS = answer.Text();
    if (!files.WriteAccount(record)) Log::Error("The account file could not be written");
}

Routine KelvoAkkaunt::GetTexture(std::string url, Ref<RawImage> target) {
    // An address equal to the bare service base has no picture path behind it, so there is nothing
    // to download.
    if (url.empty() || url == account::Service().Config().serviceBase) co_return;
    const auto download = LoadTextureUrl(url);
    co_await WaitFor(download);
    if (!download->Succeeded()) {
        Log::Info(download->Error());
        co_return;
    }
    const TexturePtr picture = download->Result();
    // The height is the divisor below, so a picture without one is dropped before it touches the
    // target.
    if (!target || !picture || picture->height <= 0) co_return;
    target->texture = picture;
    // Stretches the width to the picture's proportions at a fixed height of 1: 400 by 200 pixels
    // gives an x scale of 2. The casts keep the fraction; in whole numbers 200 by 400 would give
    // 0.
    target->GetElement().localScale = {static_cast<float>(picture->width) / static_cast<float>(picture->height), 1, 1};
}

// Ends in one of two states: buttonReal visible when the user has no markers, or hidden with a row
// for each marker. A failed or unreadable answer leaves the button as it was. Rows are only added
// here, so the panel should hold none of them beforehand.
Routine KelvoAkkaunt::MyReal(std::string id) {
    const auto answer = co_await account::Service().GetReal(id);
    if (!answer) co_return;
    // A two-byte answer counts as no markers and skips the parser; a longer answer that parses to
    // an empty list is treated the same way below.
    if (answer.Bytes().size() == 2) {
        if (buttonReal) buttonReal->SetActive(true);
        co_return;
    }
    const auto list = account::ReadMarkerList(answer.Bytes());
    if (!list) {
        Log::Error("getReal: the answer is not a marker list: " + list.Error());
        co_return;
    }
    if (list->arres.empty()) {
        if (buttonReal) buttonReal->SetActive(true);
        co_return;
    }
    if (buttonReal) buttonReal->SetActive(false);
    for (const account::ArRes& marker : list->arres) AddMarkerRow(id, marker);
}

// Builds one row from "Panel" under myReal. Most parts of the row are looked up and skipped when
// absent, so a row layout may leave out the dates, the picture or the video.
void KelvoAkkaunt::AddMarkerRow(const std::string& id, const account::ArRes& marker) {
    if (!myReal) return;
    Element* row = Engine::Current()->Instantiate("Panel", myReal.Get());
    if (!row) return;
    row->localScale = {1, 1, 1};
    if (auto* edit = row->GetComponent<EditMyReal>()) {
        // The UID comes from a request of its own for each row and lands in edit->toggle later, so
        // code using that field cannot count on it right after the row appears.
        StartRoutine(GetUID(id, marker.id, Ref<Element>(row)));
        edit->id = marker.id;
        // Only a target_term of exactly "1" clears the flag; other values, the empty one included,
        // set it.
        edit->buy = marker.target_term != "1";
        edit->loadPanel = vsplivashka;
        if (vsplivashka) {
            edit->succsessText = Ref<Element>(vsplivashka->Child(1));
            if (Element* progress = vsplivashka->Child(0)) edit->sliderAdd = Ref<Slider>(progress->GetComponentInChildren<Slider>(true));
        }
    }
    // The row's selection toggle is named by its marker, so the page's selection deleter finds it.
    if (Element* select = row->Find("Select")) {
        if (auto* toggle = select->GetComponent<Toggle>()) {
            select->name = marker.id;
            // Each deleter in the active scene gets the toggle, since this controller holds no
            // reference to a particular one.
            for (auto* deleter : Engine::Current()->ActiveScene().FindObjectsOfType<OperationWithTargets>(true))
                deleter->toggles.emplace_back(toggle);
        }
    }
    SetRowText(*row, "CreateDate", marker.date_active_from);
    SetRowText(*row, "ExpDate", marker.date_active_to);
    if (Element* img = row->Find("img"); img && img->Child(0))
        StartRoutine(GetTexture(marker.foto_prev, Ref<RawImage>(img->Child(0)->GetComponent<RawImage>())));
    if (Element* video = row->Find("video"); video && video->Child(0)) {
        // The player draws into this texture and the RawImage below shows it, so both must get the
        // same one. Each row makes its own, otherwise the rows would show each other's video.
        auto surface = std::make_shared<RenderTexture>(100, 100, 0);
        surface->wrap = TextureWrap::Clamp;
        surface->filter = TextureFilter::Bilinear;
        Element& screen = *video->Child(0);
        if (auto* player = screen.GetComponent<VideoPlayer>()) {
            player->url = marker.video_prev;
            player->targetTexture = surface;
        }
        if (auto* image = screen.GetComponent<RawImage>()) image->texture = surface;
    }
}

Routine KelvoAkkaunt::GetUID(std::string id, std::string markerId, Ref<Element> row) {
    const auto answer = co_await account::Service().GetUID(id, markerId);
    if (!answer) co_return;
    if (!row) co_return;
    if (auto* edit = row->GetComponent<EditMyReal>()) edit->toggle = answer.Text();
}

Routine KelvoAkkaunt::MyPay(std::string id) {
    const auto answer = co_await account::Service().ListOperation(id);
    if (!answer) co_return;
    const auto list = account::ReadOperations(answer.Text());
    if (!list) {
        Log::Error("listOperation: the answer is not an operation list: " + list.Error());
        co_return;
    }
    const bool any = !list->arpay.empty();
    // Panel and heading follow the list both ways: an empty list hides them, a filled one shows
    // them.
    if (payPanel) payPanel->SetActive(any);
    if (textPayPanel) textPayPanel->SetActive(any);
    if (!payPanel) co_return;
    for (const account::ArPay& p : list->arpay) {
        Element* row = Engine::Current()->Instantiate("Table", payPanel.Get());
        if (!row) break;
        row->localScale = {1, 1, 1};
        SetRowText(*row, "Number/Text", p.number);
        if (Text* operation = RowText(*row, "Operation/Text")) {
            operation->text = p.operation;
            // Operation codes "8", "9" and "10" are shown as credits; any other code, an empty one
            // included, falls to the debit colour.
            operation->color = p.color == "8" || p.color == "9" || p.color == "10" ? credit : debit;
        }
        SetRowText(*row, "Summ/Text", p.summ);
        SetRowText(*row, "Coment/Text", p.comment);
        SetRowText(*row, "Ostatok/Text", p.ostatok);
    }
    // The height is fixed at 800 whatever the number of rows; the width is kept.
    payPanel->SetRectSize(payPanel->RectWidth(), 800);
}

Routine KelvoAkkaunt::GetRefLink(std::string id) {
    const auto answer = co_await account::Service().RefLink(id);
    if (!answer) co_return;
    if (refLink) refLink->text = answer.Text();
}

// Works like MyPay with the "Table2" row, but an empty list leaves the panel's visibility alone
// instead of hiding it.
Routine KelvoAkkaunt::MyRefPay(std::string id) {
    const auto answer = co_await account::Service().RefListOperation(id);
    if (!answer) co_return;
    const auto list = account::ReadReferralPayments(answer.Text());
    if (!list) {
        Log::Error("refListOperation: the answer is not a referral payment list: " + list.Error());
        co_return;
    }
    if (!refPayPanel) co_return;
    if (!list->refarpay.empty()) refPayPanel->SetActive(true);
    for (const account::RefArPay& q : list->refarpay) {
        Element* row = Engine::Current()->Instantiate("Table2", refPayPanel.Get());
        if (!row) break;
        row->localScale = {1, 1, 1};
        SetRowText(*row, "Date/Text", q.date);
        SetRowText(*row, "RefLogin/Text", q.reflogin);
        SetRowText(*row, "Summ/Text", q.summ);
    }
    refPayPanel->SetRectSize(refPayPanel->RectWidth(), 900);
}

// Takes the text from the label, so GetRefLink must have answered before the user's link can be
// copied.
void KelvoAkkaunt::CopyToClipboard() {
    Clipboard::SetText(refLink ? refLink->text : std::string());
    StartRoutine(ShowCopied());
}

Routine KelvoAkkaunt::ShowCopied() {
    if (okBo) okBo->SetActive(true);
    co_await WaitSeconds(2);
    if (okBo) okBo->SetActive(false);
}

// Steps the top-up amount and never lets minus go below zero: 1500 becomes 500, and 500 becomes 0.
// A text that is not a whole number is left as typed.
void KelvoAkkaunt::PlusMinusBalans(std::string sign) {
    if (!balPay || (sign != "+" && sign != "-")) return;
    if (balPay->text.empty()) {
        balPay->SetText(sign == "+" ? "1000" : "0");
        return;
    }
    const auto value = WholeNumber(balPay->text);
    if (!value) return;
    if (sign == "+") {
        // Compared before adding, because int overflow is undefined. From 2147482648 upwards plus
        // does nothing.
        if (*value > std::numeric_limits<int>::max() - topUpStep) return;
        balPay->SetText(std::to_string(*value + topUpStep));
    } else {
        balPay->SetText(std::to_string(*value - topUpStep >= 0 ? *value - topUpStep : 0));
    }
}

// Shows the entered text unchanged as roubles and its worth in units: 1000 / 65.5 is about 15.27,
// shown as 15. An exact half such as 163.75 / 65.5 = 2.5 gives 2. If the text is not a number, the
// units keep their last value.
void KelvoAkkaunt::ChangeBalans() {
    const std::string text = balPay ? balPay->text : std::string();
    if (balansRub) balansRub->text = text;
    float amount = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    // from_chars also reads "inf" and "nan" as valid floats, hence the isfinite test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(amount)) return;
    // Round to nearest, an exact half to the even neighbour (the default rounding mode).
    const float units = std::nearbyint(amount / unitRate);
    // Keeps the value well inside the long long range, since converting a float outside it is
    // undefined.
    if (std::fabs(units) > 1e15f) return;
    if (balansKelvo) balansKelvo->text = std::to_string(static_cast<long long>(units));
}

void KelvoAkkaunt::Call(std::string number) { Links::Open("tel:" + number); }

void KelvoAkkaunt::Mail() { Links::Open("mailto:" + account::Service().Config().supportEmail); }

}  // namespace kelvo
