/*
 * Holds the fixed stocks and themes of the simulated market and looks them up by code or id.
 * Themes name their stocks by code only, so a reader goes from a theme's codes through stock() to
 * the entries, and from a stock back to its themes through themeNamesOf(). Each list and index is
 * built once, on first use, and not changed afterwards, which is why the lookups can hand out
 * pointers and references into them. A second set of themes is put together from the same stocks
 * to fill the board up to maxBoardThemes.
 */
#include "market_catalog.h"

#include "seeded_random.h"

#include <QHash>

#include <iterator>

namespace velka::sim {

// Codes are text because leading zeros count, as in "000660". Each code must appear once: stock()
// indexes by code, and a repeated one would leave only the later row reachable. The group headings
// have no effect in code; 103140 stands once, under one heading, though two themes list it.
const QList<CatalogStock> &MarketCatalog::stocks() {
    // The rows are filled by position, so a field added to or moved in CatalogStock must be
    // matched in every one. Their order matters too: syntheticThemes() picks stocks by index, so
    // adding, removing or moving a row changes which stocks those themes get.
    static const QList<CatalogStock> list{
        // 2차전지
        {"086520", "에코프로", "KOSDAQ", 95000, 2500, false},
        {"247540", "에코프로비엠", "KOSDAQ", 180000, 2200, false},
        {"003670", "포스코퓨처엠", "KOSPI", 250000, 1800, false},
        {"066970", "엘앤에프", "KOSDAQ", 120000, 900, false},
        {"373220", "LG에너지솔루션", "KOSPI", 380000, 2400, false},
        {"006400", "삼성SDI", "KOSPI", 330000, 1700, false},
        {"001570", "금양", "KOSPI", 60000, 700, false},
        {"005070", "코스모신소재", "KOSPI", 90000, 500, false},
        {"121600", "나노신소재", "KOSDAQ", 95000, 300, false},
        // HBM
        {"000660", "SK하이닉스", "KOSPI", 180000, 9000, false},
        {"005930", "삼성전자", "KOSPI", 72000, 12000, false},
        {"042700", "한미반도체", "KOSPI", 120000, 3000, false},
        {"007660", "이수페타시스", "KOSPI", 38000, 800, false},
        {"067310", "하나마이크론", "KOSDAQ", 22000, 600, false},
        {"089030", "테크윙", "KOSDAQ", 45000, 900, false},
        {"003160", "디아이", "KOSPI", 16000, 700, false},
        {"031980", "피에스케이홀딩스", "KOSDAQ", 50000, 400, false},
        // 원자력발전
        {"034020", "두산에너빌리티", "KOSPI", 20000, 3500, false},
        {"052690", "한전기술", "KOSPI", 65000, 500, false},
        {"051600", "한전KPS", "KOSPI", 40000, 200, false},
        {"032820", "우리기술", "KOSDAQ", 2500, 400, false},
        {"083650", "비에이치아이", "KOSDAQ", 12000, 500, false},
        {"006910", "보성파워텍", "KOSDAQ", 4500, 300, false},
        {"105840", "우진", "KOSPI", 9000, 250, false},
        {"189860", "서전기전", "KOSDAQ", 7000, 150, false},
        // 조선
        {"009540", "HD한국조선해양", "KOSPI", 170000, 1200, false},
        {"042660", "한화오션", "KOSPI", 32000, 2200, false},
        {"010140", "삼성중공업", "KOSPI", 10000, 1500, false},
        {"010620", "HD현대미포", "KOSPI", 80000, 600, false},
        {"329180", "HD현대중공업", "KOSPI", 190000, 900, false},
        {"075580", "세진중공업", "KOSPI", 8000, 300, false},
        {"017960", "한국카본", "KOSPI", 13000, 200, false},
        {"033500", "동성화인텍", "KOSDAQ", 14000, 200, false},
        // 방위산업
        {"012450", "한화에어로스페이스", "KOSPI", 250000, 2500, false},
        {"079550", "LIG넥스원", "KOSPI", 190000, 900, false},
        {"064350", "현대로템", "KOSPI", 45000, 1300, false},
        {"047810", "한국항공우주", "KOSPI", 55000, 700, false},
        {"103140", "풍산", "KOSPI", 60000, 600, false},
        {"065450", "빅텍", "KOSDAQ", 4500, 250, false},
        {"013810", "스페코", "KOSDAQ", 5000, 150, false},
        // 초전도체
        {"065350", "신성델타테크", "KOSDAQ", 45000, 1200, false},
        {"294630", "서남", "KOSDAQ", 9000, 400, false},
        {"004830", "덕성", "KOSPI", 8000, 350, false},
        {"047310", "파워로직스", "KOSDAQ", 7000, 300, false},
        {"250060", "모비스", "KOSDAQ", 3500, 200, false},
        {"217820", "원익피앤이", "KOSDAQ", 6000, 150, false},
        // 로봇
        {"277810", "레인보우로보틱스", "KOSDAQ", 160000, 1100, false},
        {"454910", "두산로보틱스", "KOSPI", 70000, 900, true},
        {"058610", "에스피지", "KOSDAQ", 30000, 300, false},
        {"108490", "로보티즈", "KOSDAQ", 40000, 350, false},
        {"388720", "유일로보틱스", "KOSDAQ", 35000, 250, false},
        {"117730", "티로보틱스", "KOSDAQ", 20000, 200, false},
        {"348340", "뉴로메카", "KOSDAQ", 25000, 250, false},
        // 온디바이스 AI
        {"080220", "제주반도체", "KOSDAQ", 25000, 900, false},
        {"432720", "퀄리타스반도체", "KOSDAQ", 15000, 200, false},
        {"394280", "오픈엣지테크놀로지", "KOSDAQ", 20000, 300, false},
        {"094360", "칩스앤미디어", "KOSDAQ", 20000, 350, false},
        {"399720", "가온칩스", "KOSDAQ", 60000, 300, false},
        {"033640", "네패스", "KOSDAQ", 18000, 250, false},
        // 비만치료제
        {"128940", "한미약품", "KOSPI", 300000, 600, false},
        {"087010", "펩트론", "KOSDAQ", 50000, 700, false},
        {"347850", "디앤디파마텍", "KOSDAQ", 40000, 400, true},
        {"389470", "인벤티지랩", "KOSDAQ", 20000, 250, false},
        {"000100", "유한양행", "KOSPI", 90000, 800, false},
        {"196170", "알테오젠", "KOSDAQ", 250000, 2000, false},
        // 전력설비
        {"267260", "HD현대일렉트릭", "KOSPI", 280000, 1800, false},
        {"010120", "LS ELECTRIC", "KOSPI", 150000, 1200, false},
        {"298040", "효성중공업", "KOSPI", 300000, 700, false},
        {"103590", "일진전기", "KOSPI", 20000, 500, false},
        {"033100", "제룡전기", "KOSDAQ", 50000, 400, false},
        {"062040", "산일전기", "KOSPI", 60000, 600, true},
        {"001440", "대한전선", "KOSPI", 12000, 1000, false},
        // 엔터테인먼트
        {"352820", "하이브", "KOSPI", 200000, 800, false},
        {"035900", "JYP Ent.", "KOSDAQ", 60000, 500, false},
        {"041510", "에스엠", "KOSDAQ", 70000, 400, false},
        {"122870", "와이지엔터테인먼트", "KOSDAQ", 40000, 300, false},
        {"376300", "디어유", "KOSDAQ", 25000, 150, false},
        // 게임
        {"259960", "크래프톤", "KOSPI", 280000, 900, false},
        {"036570", "엔씨소프트", "KOSPI", 180000, 700, false},
        {"251270", "넷마블", "KOSPI", 50000, 400, false},
        {"263750", "펄어비스", "KOSDAQ", 35000, 450, false},
        {"112040", "위메이드", "KOSDAQ", 30000, 500, false},
        {"462870", "시프트업", "KOSPI", 60000, 600, true},
        // 화장품
        {"090430", "아모레퍼시픽", "KOSPI", 130000, 700, false},
        {"192820", "코스맥스", "KOSPI", 150000, 500, false},
        {"161890", "한국콜마", "KOSPI", 60000, 400, false},
        {"257720", "실리콘투", "KOSDAQ", 35000, 600, false},
        {"018290", "브이티", "KOSDAQ", 30000, 300, false},
        {"237880", "클리오", "KOSDAQ", 20000, 100, false},
        // 자율주행
        {"307950", "현대오토에버", "KOSPI", 140000, 300, false},
        {"054450", "텔레칩스", "KOSDAQ", 15000, 250, false},
        {"424960", "스마트레이더시스템", "KOSDAQ", 10000, 150, false},
        {"396270", "넥스트칩", "KOSDAQ", 6000, 200, false},
        {"464080", "에스오에스랩", "KOSDAQ", 25000, 300, true},
        // 우주항공
        {"099320", "쎄트렉아이", "KOSDAQ", 40000, 350, false},
        {"211270", "AP위성", "KOSDAQ", 12000, 200, false},
        {"189300", "인텔리안테크", "KOSDAQ", 50000, 250, false},
        {"272210", "한화시스템", "KOSPI", 20000, 700, false},
        {"274090", "켄코아에어로스페이스", "KOSDAQ", 8000, 150, false},
        // 수소
        {"336260", "두산퓨얼셀", "KOSPI", 18000, 400, false},
        {"288620", "에스퓨얼셀", "KOSDAQ", 10000, 150, false},
        {"382900", "범한퓨얼셀", "KOSDAQ", 12000, 200, false},
        {"089980", "상아프론테크", "KOSDAQ", 20000, 150, false},
        {"271940", "일진하이솔루스", "KOSPI", 20000, 200, false},
        // 저PBR
        {"105560", "KB금융", "KOSPI", 80000, 1500, false},
        {"055550", "신한지주", "KOSPI", 50000, 1100, false},
        {"086790", "하나금융지주", "KOSPI", 60000, 900, false},
        {"138040", "메리츠금융지주", "KOSPI", 90000, 500, false},
        {"032830", "삼성생명", "KOSPI", 90000, 400, false},
        // 우크라이나 재건
        {"000720", "현대건설", "KOSPI", 30000, 500, false},
        {"006360", "GS건설", "KOSPI", 17000, 400, false},
        {"375500", "DL이앤씨", "KOSPI", 35000, 200, false},
        {"047040", "대우건설", "KOSPI", 4000, 300, false},
        {"001470", "삼부토건", "KOSPI", 1500, 400, false},
        // 구리
        {"006260", "LS", "KOSPI", 120000, 600, false},
        {"000500", "가온전선", "KOSPI", 40000, 300, false},
        {"006340", "대원전선", "KOSPI", 3000, 350, false},
        {"025820", "이구산업", "KOSPI", 5000, 250, false},
        // 양자암호
        {"123010", "아이윈플러스", "KOSDAQ", 2000, 150, false},
        {"356680", "엑스게이트", "KOSDAQ", 6000, 150, false},
        {"046970", "우리로", "KOSDAQ", 1000, 200, false},
        {"115500", "케이씨에스", "KOSDAQ", 8000, 150, false},
        {"203650", "드림시큐리티", "KOSDAQ", 3000, 200, false},
        // Stocks in no theme: the board's surging collection draws on them.
        {"000250", "삼천당제약", "KOSDAQ", 100000, 900, false},
        {"016710", "대성홀딩스", "KOSPI", 9000, 300, false},
        {"456160", "지투지바이오", "KOSDAQ", 40000, 400, true},
        {"066790", "씨씨에스", "KOSDAQ", 2000, 250, false},
        {"039740", "한국정보공학", "KOSDAQ", 5000, 200, false},
        {"007460", "에이프로젠", "KOSPI", 1500, 300, false},
        {"900110", "이스트아시아홀딩스", "KOSDAQ", 180, 100, false},
    };
    return list;
}

// The hand-written themes, with ids 101 to 120. Every code here has a row in stocks(), and a new
// theme must keep to that, or stock() returns null for the missing one. A stock may belong to
// several themes, as 103140 does in 105 and 119.
const QList<CatalogTheme> &MarketCatalog::themes() {
    // List order shows outside this function: themeNamesOf() gives a stock's theme names in this
    // order, and theme() searches from the top.
    static const QList<CatalogTheme> list{
        {101,
         "2차전지",
         {"086520", "247540", "003670", "066970", "373220", "006400", "001570", "005070", "121600"},
         {"양극재", "리튬", "배터리", "전기차"}},
        {102,
         "HBM",
         {"000660", "005930", "042700", "007660", "067310", "089030", "003160", "031980"},
         {"고대역폭메모리", "AI 서버", "TC본더", "엔비디아"}},
        {103,
         "원자력발전",
         {"034020", "052690", "051600", "032820", "083650", "006910", "105840", "189860"},
         {"체코 원전", "SMR", "원전 수출", "i-SMR"}},
        {104,
         "조선",
         {"009540", "042660", "010140", "010620", "329180", "075580", "017960", "033500"},
         {"LNG선", "수주", "MRO", "컨테이너선"}},
        {105,
         "방위산업",
         {"012450", "079550", "064350", "047810", "103140", "065450", "013810"},
         {"K9 자주포", "폴란드", "수출 계약", "천궁"}},
        {106,
         "초전도체",
         {"065350", "294630", "004830", "047310", "250060", "217820"},
         {"LK-99", "상온 초전도", "검증", "논문"}},
        {107,
         "로봇",
         {"277810", "454910", "058610", "108490", "388720", "117730", "348340"},
         {"휴머노이드", "협동로봇", "감속기", "자동화"}},
        {108,
         "온디바이스 AI",
         {"080220", "432720", "394280", "094360", "399720", "033640"},
         {"NPU", "AI 스마트폰", "엣지 AI", "LPDDR"}},
        {109,
         "비만치료제",
         {"128940", "087010", "347850", "389470", "000100", "196170"},
         {"GLP-1", "위고비", "임상", "기술이전"}},
        {110,
         "전력설비",
         {"267260", "010120", "298040", "103590", "033100", "062040", "001440"},
         {"변압기", "데이터센터", "전력망", "북미 수출"}},
        {111,
         "엔터테인먼트",
         {"352820", "035900", "041510", "122870", "376300"},
         {"컴백", "월드투어", "음반 판매", "팬덤"}},
        {112,
         "게임",
         {"259960", "036570", "251270", "263750", "112040", "462870"},
         {"신작", "출시", "스팀", "글로벌 흥행"}},
        {113,
         "화장품",
         {"090430", "192820", "161890", "257720", "018290", "237880"},
         {"K-뷰티", "미국 수출", "인디 브랜드", "아마존"}},
        {114,
         "자율주행",
         {"307950", "054450", "424960", "396270", "464080"},
         {"라이다", "로보택시", "레벨4", "차량용 반도체"}},
        {115,
         "우주항공",
         {"099320", "211270", "189300", "272210", "274090"},
         {"위성", "누리호", "저궤도", "우주항공청"}},
        {116,
         "수소차",
         {"336260", "288620", "382900", "089980", "271940"},
         {"연료전지", "수소 충전소", "청정수소", "발전"}},
        {117,
         "저PBR",
         {"105560", "055550", "086790", "138040", "032830"},
         {"밸류업", "주주환원", "자사주 소각", "배당"}},
        {118,
         "우크라이나 재건",
         {"000720", "006360", "375500", "047040", "001470"},
         {"재건 사업", "휴전", "인프라", "MOU"}},
        {119,
         "구리",
         {"006260", "000500", "006340", "025820", "103140"},
         {"구리 가격", "전선", "LME", "공급 부족"}},
        {120,
         "양자암호",
         {"123010", "356680", "046970", "115500", "203650"},
         {"양자컴퓨터", "양자내성암호", "보안", "IBM"}},
    };
    return list;
}

// Makes up as many themes as the board still has room for after themes(). They mix stocks that
// already have a theme with those that have none. themeNamesOf() does not look at them, so a stock
// never lists a made-up theme among its own, while theme() does find them by id.
const QList<CatalogTheme> &MarketCatalog::syntheticThemes() {
    // The lambda runs once, on the first call; later calls return the finished list, so pointers
    // from theme() stay valid for the life of the program.
    static const QList<CatalogTheme> list = [] {
        static const char *const fields[] = {
            "물류",     "헬스케어",   "핀테크",   "교육",     "사이버보안", "로봇",      "항만",
            "여행",     "식품",       "건설기계", "모빌리티", "콘텐츠",     "의료기기",  "통신장비",
            "탄소소재", "에너지저장", "메타버스", "스마트팜", "폐배터리",   "반도체장비"};
        static const char *const leads[] = {"차세대", "글로벌", "친환경", "디지털", "K-"};
        // Follows the length of themes(): a theme added there means one fewer here, and the total
        // stays at maxBoardThemes. At zero or below, the loop makes none.
        const int want = maxBoardThemes - int(themes().size());
        // The seed is a constant, not the run's --seed, so that option does not change these
        // themes. All draws come from this one generator in turn, so an extra draw for one theme
        // would shift the stocks of every theme after it.
        SeededRandom random(0x7e3a, "synthetic-themes");
        const QList<CatalogStock> &all = stocks();
        QList<CatalogTheme> made;
        for (int i = 0; i < want; ++i) {
            // Both word lists wrap around by remainder. With 20 fields and 5 leads, i = 0 gives
            // "차세대 물류", and i = 5 starts the leads over with "차세대 로봇".
            const QString field = QString::fromUtf8(fields[i % std::size(fields)]);
            CatalogTheme theme;
            // Starts at 201 to stay clear of the hand-written ids, which end at 120; theme()
            // relies on the two ranges not meeting.
            theme.id = 201 + i;
            // The 4 is the place of "K-" in leads, the one lead joined without a space: i = 4
            // gives "K-사이버보안". Moving or adding leads means checking this number.
            theme.name = QString::fromUtf8(leads[i % std::size(leads)]) +
                         (i % std::size(leads) == 4 ? QString() : QStringLiteral(" ")) + field;
            // The stock index drawn below relies on bounded() leaving out its upper bound; by the
            // same rule a theme gets 5, 6 or 7 stocks.
            const int count = random.bounded(5, 8);
            // Draws again when a stock is already in the theme, so the number of draws varies. It
            // ends only because stocks() has far more rows than the largest count; with fewer
            // different codes than that it would loop forever.
            while (theme.codes.size() < count) {
                const QString &code = all[random.bounded(0, int(all.size()))].code;
                if (!theme.codes.contains(code))
                    theme.codes << code;
            }
            // The theme's field comes first, followed by two general words shared by all made-up
            // themes, so there are three keywords where the hand-written themes have four.
            theme.keywords = {field, QStringLiteral("수주"), QStringLiteral("정책 수혜")};
            made << theme;
        }
        return made;
    }();
    return list;
}

// Returns null for an unknown code, so a caller must check unless the code comes from the catalog
// itself. The pointer refers to the row in stocks() and must not be deleted.
const CatalogStock *MarketCatalog::stock(const QString &code) {
    static const QHash<QString, const CatalogStock *> index = [] {
        QHash<QString, const CatalogStock *> map;
        // Stores addresses, not copies. That holds because stocks() returns the same constant list
        // each time; if it returned a list by value, these pointers would dangle as soon as the
        // loop ended.
        for (const CatalogStock &s : stocks())
            map.insert(s.code, &s);
        return map;
    }();
    return index.value(code, nullptr);
}

// Searches one theme after another, which is enough for lists this short, and returns null when
// neither has the id.
const CatalogTheme *MarketCatalog::theme(qint64 id) {
    // Both functions are called to set up this loop, so the first lookup builds the made-up themes
    // even when the id is a hand-written one.
    for (const QList<CatalogTheme> *list : {&themes(), &syntheticThemes()}) {
        for (const CatalogTheme &t : *list) {
            if (t.id == id)
                return &t;
        }
    }
    return nullptr;
}

// For 103140 this gives "방위산업" and "구리", in the order of themes(). A stock in no theme and an
// unknown code both give an empty list, so the result doesn't tell whether the code exists.
const QStringList &MarketCatalog::themeNamesOf(const QString &code) {
    // Every stock's JSON lists them, so they are gathered once.
    static const QHash<QString, QStringList> index = [] {
        QHash<QString, QStringList> map;
        for (const CatalogTheme &t : themes()) {
            // map[member] creates an empty list the first time a code turns up, so later themes
            // simply add their name to it.
            for (const QString &member : t.codes)
                map[member] << t.name;
        }
        return map;
    }();
    // The function returns a reference, so the empty answer also needs an object that outlives the
    // call. index.value() would return a temporary and leave the caller with a dangling reference.
    static const QStringList none;
    // constFind() looks without inserting, and the index is const, so asking for unknown codes
    // does not make it grow.
    const auto it = index.constFind(code);
    return it == index.constEnd() ? none : *it;
}

// Built anew and returned by value on each call, unlike the lists above, so a caller may change
// its copy but should keep it rather than ask again inside a loop.
QStringList MarketCatalog::newsPublishers() {
    return {"연합뉴스", "한국경제", "매일경제", "이데일리",   "머니투데이",
            "서울경제", "조선비즈", "전자신문", "아시아경제", "헤럴드경제"};
}

} // namespace velka::sim
