/*
 * Serves the pages of a demo top-up and the registration form as HTML. Show checks the query step
 * by step, has the store create a top-up and puts its id in a hidden field of a form posted to
 * payPath. Pay needs only that id: the store completes the top-up and the page tells its outcome.
 * RegisterPage touches no store and posts its form to /api/api.php.
 */
#include "apps/kelvo-service/TopUpPage.h"

#include "apps/kelvo-service/Html.h"
#include "apps/kelvo-service/Validation.h"

namespace kelvo::service {

namespace {
// A missing field reads as an empty string, so callers can't tell it from one sent empty.
std::string Value(const Form& form, std::string_view name) { return std::string(form.Text(name).value_or("")); }

Answer NoProvider() {
    return HtmlPage(503, "Оплата невозможна", "<p>Платёжная система не подключена.</p>");
}
}  // namespace

Answer TopUpPage::Show(const Form& query) {
    if (Value(query, "api") != "api") return HtmlPage(400, "Страница не найдена", "<p>Неизвестный запрос.</p>");
    if (!settings.demoPayments) return NoProvider();
    if (Value(query, "public_key") != settings.publicKey)
        return HtmlPage(403, "Оплата невозможна", "<p>Неверный ключ магазина.</p>");
    // An id that does not parse skips the lookup and ends in the same 404 as an unknown account.
    const auto id = ParseId(Value(query, "user_id"));
    const auto account = id ? store.FindAccount(*id) : std::nullopt;
    if (!account) return HtmlPage(404, "Оплата невозможна", "<p>Пользователь не найден.</p>");
    const auto amount = ParseId(Value(query, "summ"));
    // The empty test has to come first, as the others dereference the amount. The limit is
    // inclusive: with maxTopUp at 500, 500 passes and 501 gets the 400.
    if (!amount || *amount <= 0 || *amount > settings.maxTopUp)
        return HtmlPage(400, "Оплата невозможна", "<p>Неверная сумма.</p>");
    const auto uid = Value(query, "uid");
    // The uid is optional: an empty one means a top-up that names no marker, so there is no
    // ownership to check.
    if (!uid.empty() && !store.OwnsMarker(account->id, uid))
        return HtmlPage(404, "Оплата невозможна", "<p>Маркер не найден.</p>");
    const auto method = Value(query, "pay");
    // Comes after every check, so a refused query creates no top-up. Loading the page again
    // creates another one.
    const auto payment = store.CreateTopUp(account->id, *amount, uid, method);

    // Login, method and uid are text and are escaped before they enter the markup; the amount is
    // printed from the parsed integer.
    std::string body = "<p>Пользователь: " + EscapeHtml(account->login) + "</p>\n";
    body += "<p>Сумма: " + std::to_string(*amount) + " Р</p>\n";
    if (!method.empty()) body += "<p>Способ оплаты: " + EscapeHtml(method) + "</p>\n";
    if (!uid.empty()) body += "<p>Маркер: " + EscapeHtml(uid) + "</p>\n";
    body += "<form method=\"post\" action=\"" + std::string(payPath) + "\">";
    body += "<input type=\"hidden\" name=\"payment\" value=\"" + payment + "\">";
    body += "<button type=\"submit\">Оплатить " + std::to_string(*amount) + " Р</button></form>\n";
    body += "<p><small>Демонстрационная платёжная система: деньги не списываются.</small></p>";
    return HtmlPage(200, "Пополнение баланса", body);
}

Answer TopUpPage::Pay(const Form& form) {
    // Checked again because a post can arrive without Show having run.
    if (!settings.demoPayments) return NoProvider();
    const auto result = store.CompleteTopUp(Value(form, "payment"));
    // Both other states return here, so the balance and marker below are read only for a top-up
    // completed by this call.
    switch (result.state) {
        case TopUpState::Unknown: return HtmlPage(404, "Платёж не найден", "<p>Такого платежа нет.</p>");
        case TopUpState::AlreadyDone: return HtmlPage(409, "Платёж уже проведён", "<p>Баланс не изменён.</p>");
        case TopUpState::Done: break;
    }
    std::string body = "<p>Баланс: " + std::to_string(result.balance) + " Р</p>";
    // An empty optional equals neither value and fails the next test too, so a top-up without a
    // marker shows just the balance.
    if (result.marker == PayResult::Paid || result.marker == PayResult::AlreadyPaid)
        body += "\n<p>Маркер оплачен и виден всем пользователям.</p>";
    else if (result.marker) body += "\n<p>Маркер не оплачен: недостаточно средств.</p>";
    return HtmlPage(200, "Оплата прошла успешно", body);
}

Answer RegisterPage(const Form& query) {
    const auto ref = ParseId(Value(query, "ref"));
    std::string body = "<form method=\"post\" action=\"/api/api.php\">";
    body += "<input type=\"hidden\" name=\"api\" value=\"userRegistration\">";
    // Printed from the parsed number, not the query's text; a ref that does not parse leaves the
    // field out and the form still works.
    if (ref) body += "<input type=\"hidden\" name=\"ref\" value=\"" + std::to_string(*ref) + "\">";
    body += "<p><label>Имя <input name=\"name\"></label></p>";
    body += "<p><label>Фамилия <input name=\"lastName\"></label></p>";
    body += "<p><label>E-mail <input name=\"login\" type=\"email\" required></label></p>";
    body += "<p><label>Повторите E-mail <input name=\"mail\" type=\"email\" required></label></p>";
    // The minimum length and the required marks are enforced by the browser alone; a direct post
    // bypasses them.
    body += "<p><label>Пароль <input name=\"password\" type=\"password\" minlength=\"7\" required></label></p>";
    body += "<button type=\"submit\">Зарегистрироваться</button></form>";
    return HtmlPage(200, "Регистрация в Kelvo", body);
}

}  // namespace kelvo::service
