/*
 * Builds the simulator's HTML pages as strings: the sign-in consent form, its error page, the
 * legal texts, a news article and a not-found page. Each public function fills in its own body and
 * passes it to page(), which adds the shared head and styles. page() escapes the title but inserts
 * the body as markup, so values from outside must be escaped, or already be HTML, before they
 * reach it.
 */
#include "web_pages.h"

#include "news_desk.h"

#include <QTimeZone>

namespace velka::sim {

namespace {

// Both values go into a single arg() call, which replaces them in one pass. A "%1" inside the body
// therefore stays as text instead of being taken for a placeholder.
QString page(const QString &title, const QString &body) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
               "<title>%1</title><style>"
               "body{margin:0;background:#f5f7fb;color:#1b1f28;font-family:\"Pretendard\","
               "\"Malgun Gothic\",sans-serif}"
               "main{max-width:720px;margin:40px auto;padding:32px;background:#fff;"
               "border:1px solid #dde3ee;border-radius:16px;line-height:1.7}"
               "h1{font-size:22px}h2{font-size:17px;margin-top:28px}"
               "button{font-size:15px;padding:10px 22px;border-radius:8px;border:1px solid "
               "#dde3ee;background:#fff;cursor:pointer}"
               "button.primary{background:#2563eb;color:#fff;border-color:#2563eb}"
               "input{font-size:15px;padding:9px;width:100%;box-sizing:border-box;"
               "border:1px solid #dde3ee;border-radius:8px}"
               ".muted{color:#6b7684;font-size:13px}</style></head>"
               "<body><main>%2</main></body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace

// The form posts three fields: request, email and decision. Both buttons share the name
// "decision", and a browser sends only the value of the one pressed, so "allow" or "deny" arrives.
// The hidden request field returns requestId unchanged, which lets the receiver match the answer
// to its request. Escaping also covers double quotes, so no value can end its attribute early.
QString consentPage(const QString &decisionPath, const QString &requestId,
                    const QString &defaultEmail) {
    return page(
        QStringLiteral("Google 계정으로 로그인"),
        QStringLiteral("<h1>Google 계정으로 로그인</h1>"
                       "<p>Velka PC 앱이 Google 계정의 이메일 주소와 기본 프로필 정보에 접근하려고 "
                       "합니다.</p>"
                       "<form method=\"post\" action=\"%1\">"
                       "<input type=\"hidden\" name=\"request\" value=\"%2\">"
                       "<p><label>계정 이메일<br><input type=\"email\" name=\"email\" "
                       "value=\"%3\"></label></p>"
                       "<p><button class=\"primary\" type=\"submit\" name=\"decision\" "
                       "value=\"allow\" id=\"allow\">계속</button> "
                       "<button type=\"submit\" name=\"decision\" value=\"deny\" "
                       "id=\"deny\">취소</button></p></form>"
                       "<p class=\"muted\">velka-sim의 Google 로그인 대역입니다. 실제 Google "
                       "계정 정보는 쓰이지 않습니다.</p>")
            .arg(decisionPath.toHtmlEscaped(), requestId.toHtmlEscaped(),
                 defaultEmail.toHtmlEscaped()));
}

// Takes plain text for both arguments. The heading is escaped here for the body and separately in
// page() for the title, so an already escaped heading would show its entities literally.
QString oauthErrorPage(const QString &heading, const QString &detail) {
    return page(heading, QStringLiteral("<h1>%1</h1><p>%2</p>")
                             .arg(heading.toHtmlEscaped(), detail.toHtmlEscaped()));
}

// Fixed text with no placeholders; special characters must be written as entities by hand, as with
// the quotes around the company's short name.
QString termsPage() {
    return page(
        QStringLiteral("이용약관"),
        QStringLiteral("<h1>벨카 서비스 이용약관</h1>"
                       "<h2>제1조 (목적)</h2><p>이 약관은 벨카(이하 &quot;회사&quot;)가 제공하는 "
                       "주식 시장 정보 서비스의 이용 조건과 절차를 정합니다.</p>"
                       "<h2>제2조 (정보의 성격)</h2><p>서비스가 제공하는 테마, 시세, 뉴스 정보는 "
                       "투자 판단의 참고 자료이며, 투자에 따른 책임은 이용자에게 있습니다.</p>"
                       "<h2>제3조 (계정)</h2><p>이용자는 Google 계정으로 로그인하며, 한 계정은 "
                       "한 번에 한 기기에서만 로그인 상태를 유지합니다.</p>"
                       "<p class=\"muted\">시행일: 2024년 1월 1일</p>"));
}

QString privacyPage() {
    return page(
        QStringLiteral("개인정보처리방침"),
        QStringLiteral("<h1>개인정보처리방침</h1>"
                       "<h2>1. 수집하는 항목</h2><p>Google 계정의 이메일 주소, 이름, 프로필 "
                       "사진 주소.</p>"
                       "<h2>2. 이용 목적</h2><p>회원 식별, 로그인 상태 유지, 서비스 제공.</p>"
                       "<h2>3. 보관 기간</h2><p>회원 탈퇴 시까지. 관계 법령이 정한 경우 그 "
                       "기간 동안 보관합니다.</p>"
                       "<p class=\"muted\">시행일: 2024년 1월 1일</p>"));
}

// Shows the time at a fixed offset of nine hours, independent of the machine's time zone: 23:30
// UTC on 14 June appears as 06.15 08:30. The title goes in unescaped, since escaping would turn
// "&quot;" into "&amp;quot;"; source and description are treated as plain text.
QString newsArticlePage(const NewsItem &item) {
    const QString time =
        item.publishedAt.toOffsetFromUtc(9 * 3600).toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    // The title already carries the press feed's character references.
    return page(
        QStringLiteral("뉴스"),
        QStringLiteral("<h1>%1</h1><p class=\"muted\">%2 · %3</p><p>%4</p>")
            .arg(item.title, item.source.toHtmlEscaped(), time, item.description.toHtmlEscaped()));
}

// Returns the markup alone; the HTTP status is left to the caller.
QString notFoundPage() {
    return page(QStringLiteral("페이지를 찾을 수 없습니다"),
                QStringLiteral("<h1>페이지를 찾을 수 없습니다</h1>"));
}

} // namespace velka::sim
