// The world table's service in process: names, the page, the rate and the queue; the table in a
// real SQLite file; the checker (the real drelk2-scores on the real data file) on games recorded
// here through the driver and on forged copies of them; the service's answers, and the same over
// HTTP on loopback.

#include "service/HttpServer.h"
#include "service/PlayerName.h"
#include "service/RateLimit.h"
#include "service/ScorePage.h"
#include "service/ScoreService.h"
#include "service/SqliteTable.h"
#include "service/SubmissionQueue.h"

#include "core/Rules.h"
#include "tests/support/ReplayMaker.h"
#include "tests/support/TestDataFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace {

std::vector<uint8_t> BytesOf(const TReplay& Replay)
{
    return TReplayFile::Serialize(Replay);
}

TNewScore NewScore(const std::string& strName, int32_t nScore, uint8_t nKey)
{
    TNewScore Score;
    Score.strName = strName;
    Score.nScore = nScore;
    Score.nLevel = 2;
    Score.nTicks = 1234;
    Score.nDate = 1796000000;
    Score.nRulesVersion = TRules::VERSION;
    Score.Key = TGameKey(32, nKey);
    Score.Replay = {1, 2, 3, nKey};
    return Score;
}

}  // namespace

// ---- names, the page, the rate, the queue ----

TEST(PlayerNameTest, PrintableNamesOfOneToTwentyFourCharactersServe)
{
    struct TCase
    {
        std::string strName;
        const char* szWhy;  // nullptr: the name serves
    };
    const TCase CASES[] = {
        {"Ann", nullptr},
        {"<b>bold</b> & co", nullptr},                         // markup is text, escaped where shown
        {"Zoë Ørsted 山田", nullptr},                         // any script
        {std::string(24, 'x'), nullptr},                      // 24 characters
        {"\xF0\x9F\x9A\x80 rocket", nullptr},                 // four-byte UTF-8
        {"", "needed"},
        {std::string(25, 'x'), "longer than 24"},
        {std::string(12, 'x') + "\xC3\xA9" + std::string(12, 'x'), "longer than 24"},  // 25 characters
        {"tab\there", "U+0009"},
        {std::string("nul\0x", 5), "U+0000"},
        {"esc\x1b[31m", "U+001B"},
        {"del\x7f", "U+007F"},
        {"c1\xC2\x85", "U+0085"},                              // NEL
        {"rtl\xE2\x80\xAEgnp.exe", "U+202E"},                  // right-to-left override
        {"zero\xE2\x80\x8Bwidth", "U+200B"},
        {"line\xE2\x80\xA8sep", "U+2028"},
        {"bom\xEF\xBB\xBF", "U+FEFF"},
        {"\xC3", "not UTF-8"},                                  // cut short
        {"\xC0\xAF", "not UTF-8"},                              // overlong '/'
        {"\xED\xA0\x80", "not UTF-8"},                          // a surrogate
        {"\xF4\x90\x80\x80", "not UTF-8"},                      // past U+10FFFF
        {"\xFF", "not UTF-8"},
        {" lead", "starts with a space"},
        {"trail\xC2\xA0", "ends with a space"},
    };
    for (const TCase& Case : CASES) {
        const std::string strWhy = TPlayerName::WhyNot(Case.strName);
        if (!Case.szWhy)
            EXPECT_EQ(strWhy, "") << Case.strName;
        else
            EXPECT_NE(strWhy.find(Case.szWhy), std::string::npos) << Case.strName << ": " << strWhy;
    }
}

TEST(ScorePageTest, ANameHoldingMarkupIsShownAsTextOnThePageAndKeptAsItIsInTheJson)
{
    TScoreRow Row;
    Row.nRank = 1;
    Row.nId = 7;
    Row.strName = "<script>alert('x')</script>&\"";
    Row.nScore = 2170;
    Row.nLevel = 2;
    Row.nTicks = 3000;
    Row.nDate = 1796000000;
    const std::string strPage = TScorePage::Html({Row});
    EXPECT_EQ(strPage.find("<script"), std::string::npos);
    EXPECT_NE(strPage.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
    EXPECT_NE(strPage.find("href=\"/replays/7\""), std::string::npos);
    EXPECT_NE(strPage.find("name=\"viewport\""), std::string::npos);

    const nlohmann::json Rows = nlohmann::json::parse(TScorePage::Json({Row}));
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0]["name"], Row.strName);
    EXPECT_EQ(Rows[0]["rank"], 1);
    EXPECT_EQ(Rows[0]["id"], 7);
    EXPECT_EQ(Rows[0]["score"], 2170);
    EXPECT_EQ(Rows[0]["level"], 2);
    EXPECT_EQ(Rows[0]["ticks"], 3000);
    EXPECT_EQ(Rows[0]["date"], "2026-11-30T00:53:20Z");
}

TEST(RateLimitTest, AnAddressHasItsBurstThenWaitsForTheRateWhileOthersGoOn)
{
    TRateLimit Limit(6, 3);  // one every 10 s, three at once
    const auto t0 = TRateLimit::TClock::now();
    int nRetry = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Limit.Take("10.0.0.1", nRetry, t0)) << i;
    EXPECT_FALSE(Limit.Take("10.0.0.1", nRetry, t0));
    EXPECT_EQ(nRetry, 10);
    EXPECT_TRUE(Limit.Take("10.0.0.2", nRetry, t0));
    EXPECT_FALSE(Limit.Take("10.0.0.1", nRetry, t0 + std::chrono::seconds(9)));
    EXPECT_TRUE(Limit.Take("10.0.0.1", nRetry, t0 + std::chrono::seconds(10)));
    // Without a rate, no limit.
    TRateLimit None(0, 1);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(None.Take("10.0.0.1", nRetry, t0));
}

TEST(SubmissionQueueTest, ASubmissionWaitsForAFreeCheckerUnlessTheLineIsFull)
{
    TSubmissionQueue Queue(1, 1);
    int nRetry = 0;
    auto pFirst = std::make_unique<TSubmissionQueue::TTicket>(Queue.Enter(nRetry));
    ASSERT_TRUE(pFirst->IsValid());
    std::atomic<bool> bSecondIn{false};
    std::thread Second([&] {
        int nWait = 0;
        const TSubmissionQueue::TTicket Ticket = Queue.Enter(nWait);
        bSecondIn = Ticket.IsValid();
    });
    while (Queue.GetWaiting() == 0)
        std::this_thread::yield();
    // One checking, one waiting: the third is turned away at once, with a time to come back.
    const TSubmissionQueue::TTicket Third = Queue.Enter(nRetry);
    EXPECT_FALSE(Third.IsValid());
    EXPECT_GE(nRetry, 1);
    EXPECT_FALSE(bSecondIn);
    pFirst.reset();
    Second.join();
    EXPECT_TRUE(bSecondIn);
    EXPECT_EQ(Queue.GetRunning(), 0);
}

// ---- the table in an SQLite file ----

class SqliteTableTest : public ::testing::Test
{
protected:
    void SetUp() override { m_strPath = MakeTempDir() + "/scores.db"; }
    std::unique_ptr<TSqliteTable> Open()
    {
        std::string strError;
        auto pTable = TSqliteTable::Open(m_strPath, strError);
        EXPECT_TRUE(pTable) << strError;
        return pTable;
    }
    std::string m_strPath;
};

TEST_F(SqliteTableTest, ScoresAreRankedBestFirstTheEarlierOfEqualScoresAhead)
{
    auto pTable = Open();
    std::string strError;
    int64_t nId = 0, nRank = 0;
    const std::pair<int32_t, int64_t> ADDED[] = {{100, 1}, {300, 1}, {200, 2}, {300, 2}};
    for (size_t i = 0; i < std::size(ADDED); ++i) {
        ASSERT_EQ(pTable->Add(NewScore("p" + std::to_string(i), ADDED[i].first, static_cast<uint8_t>(i)), nId, nRank,
                              strError),
                  TScoreTable::STORE_ADDED)
            << strError;
        EXPECT_EQ(nId, static_cast<int64_t>(i) + 1);
        EXPECT_EQ(nRank, ADDED[i].second) << i;
    }
    std::vector<TScoreRow> vecRows;
    ASSERT_TRUE(pTable->List(10, vecRows, strError)) << strError;
    std::vector<std::string> vecNames;
    for (const TScoreRow& Row : vecRows) {
        vecNames.push_back(Row.strName);
        EXPECT_EQ(Row.nRank, static_cast<int64_t>(vecNames.size()));
    }
    EXPECT_EQ(vecNames, (std::vector<std::string>{"p1", "p3", "p2", "p0"}));
    ASSERT_TRUE(pTable->List(2, vecRows, strError));
    EXPECT_EQ(vecRows.size(), 2u);
}

TEST_F(SqliteTableTest, AGameIsKeptOnceAndOnDiskWithItsReplay)
{
    {
        auto pTable = Open();
        std::string strError;
        int64_t nId = 0, nRank = 0;
        ASSERT_EQ(pTable->Add(NewScore("Ann", 50, 9), nId, nRank, strError), TScoreTable::STORE_ADDED);
        EXPECT_EQ(pTable->Add(NewScore("Bob", 70, 9), nId, nRank, strError), TScoreTable::STORE_DUPLICATE);
        EXPECT_EQ(pTable->HasKey(TGameKey(32, 9), strError), std::optional<bool>(true));
        EXPECT_EQ(pTable->HasKey(TGameKey(32, 8), strError), std::optional<bool>(false));
    }
    // Another process opening the file finds the committed row, and nothing of the refused one.
    auto pTable = Open();
    std::string strError;
    std::vector<TScoreRow> vecRows;
    ASSERT_TRUE(pTable->List(10, vecRows, strError));
    ASSERT_EQ(vecRows.size(), 1u);
    EXPECT_EQ(vecRows[0].strName, "Ann");
    EXPECT_EQ(vecRows[0].nScore, 50);
    EXPECT_EQ(vecRows[0].nTicks, 1234u);
    std::vector<uint8_t> Replay;
    ASSERT_TRUE(pTable->GetReplay(vecRows[0].nId, Replay, strError));
    EXPECT_EQ(Replay, (std::vector<uint8_t>{1, 2, 3, 9}));
    EXPECT_FALSE(pTable->GetReplay(99, Replay, strError));
    EXPECT_EQ(strError, "");
}

TEST_F(SqliteTableTest, AGameSetAsideLeavesTheRankingButStaysKnown)
{
    auto pTable = Open();
    std::string strError;
    int64_t nId = 0, nRank = 0;
    ASSERT_EQ(pTable->Add(NewScore("Ann", 500, 1), nId, nRank, strError), TScoreTable::STORE_ADDED);
    ASSERT_EQ(pTable->Add(NewScore("Bob", 100, 2), nId, nRank, strError), TScoreTable::STORE_ADDED);
    ASSERT_TRUE(pTable->SetAside(1, "does not verify", strError)) << strError;
    std::vector<TScoreRow> vecRows;
    ASSERT_TRUE(pTable->List(10, vecRows, strError));
    ASSERT_EQ(vecRows.size(), 1u);
    EXPECT_EQ(vecRows[0].strName, "Bob");
    EXPECT_EQ(vecRows[0].nRank, 1);
    std::vector<int64_t> vecIds;
    ASSERT_TRUE(pTable->ListIds(vecIds, strError));
    EXPECT_EQ(vecIds, std::vector<int64_t>{2});
    std::vector<uint8_t> Replay;
    EXPECT_FALSE(pTable->GetReplay(1, Replay, strError));
    EXPECT_EQ(pTable->HasKey(TGameKey(32, 1), strError), std::optional<bool>(true));
    // A new game of the same score ranks behind the one left in.
    ASSERT_EQ(pTable->Add(NewScore("Cy", 100, 3), nId, nRank, strError), TScoreTable::STORE_ADDED);
    EXPECT_EQ(nRank, 2);
}

TEST_F(SqliteTableTest, AFileThatIsNoDatabaseIsRefusedWithItsName)
{
    std::string strError;
    EXPECT_FALSE(TScoreTable::Open(MakeTempDir(), strError));
    EXPECT_NE(strError.find("unable to open"), std::string::npos) << strError;
    {
        std::ofstream Out(m_strPath);
        Out << std::string(4096, 'x');
    }
    EXPECT_FALSE(TScoreTable::Open(m_strPath, strError));
    EXPECT_NE(strError.find(m_strPath), std::string::npos) << strError;
    EXPECT_NE(strError.find("not a database"), std::string::npos) << strError;
}

TEST(ScoreTableTest, ALogShowsAServersAddressWithoutItsPassword)
{
    EXPECT_EQ(TScoreTable::Describe("postgresql://drelk:secret@db.example:5432/scores"),
              "postgresql://drelk:***@db.example:5432/scores");
    EXPECT_EQ(TScoreTable::Describe("postgresql://db.example/scores"), "postgresql://db.example/scores");
    EXPECT_EQ(TScoreTable::Describe("/var/lib/drelk2-scores/scores.db"), "/var/lib/drelk2-scores/scores.db");
}

// ---- the checker and the service, on the real data file ----

class ScoreServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        s_pDriver = new TGameDriver();
        std::string strError;
        ASSERT_TRUE(s_pDriver->Open(DRELK_TEST_DATA_FILE, strError)) << strError;
        // A game that scores: 600 ticks of firing and turning.
        s_pGame = new TReplay(PlayRecorded(*s_pDriver, 3, 600));
    }
    static void TearDownTestSuite()
    {
        delete s_pGame;
        delete s_pDriver;
    }
    void SetUp() override
    {
        std::string strError;
        m_pTable = TSqliteTable::Open(MakeTempDir() + "/scores.db", strError);
        ASSERT_TRUE(m_pTable) << strError;
        m_pService = std::make_unique<TScoreService>(*m_pTable, m_Checker, m_Settings,
                                                     [this](const std::string& strLine) { m_vecLog.push_back(strLine); });
        ASSERT_TRUE(m_pService->Start(strError)) << strError;
    }

    static TGameDriver* s_pDriver;
    static TReplay* s_pGame;
    const TReplayChecker m_Checker{DRELK_SCORES_TOOL, DRELK_TEST_DATA_FILE, TCheckLimits{}};
    TScoreService::TSettings m_Settings;
    std::unique_ptr<TScoreTable> m_pTable;
    std::unique_ptr<TScoreService> m_pService;
    std::vector<std::string> m_vecLog;
};
TGameDriver* ScoreServiceTest::s_pDriver = nullptr;
TReplay* ScoreServiceTest::s_pGame = nullptr;

TEST_F(ScoreServiceTest, TheCheckerPlaysTheseRulesOnThisDataFile)
{
    uint32_t nVersion = 0;
    TRulesData::TBytes Sha{};
    std::string strError;
    ASSERT_TRUE(m_Checker.Identify(nVersion, Sha, strError)) << strError;
    EXPECT_EQ(nVersion, TRules::VERSION);
    EXPECT_EQ(Sha, s_pDriver->GetRulesData().ToBytes());
    const TReplayChecker Missing(DRELK_SCORES_TOOL, MakeTempDir() + "/none.bin", TCheckLimits{});
    EXPECT_FALSE(Missing.Identify(nVersion, Sha, strError));
    EXPECT_NE(strError.find("none.bin"), std::string::npos) << strError;
}

TEST_F(ScoreServiceTest, AGameVerifiesWithTheScoreItReachedAndForgeriesDoNot)
{
    ASSERT_GT(s_pGame->nScore, 0);
    const TVerdict Good = m_Checker.Check(BytesOf(*s_pGame));
    ASSERT_EQ(Good.nKind, TVerdict::VERIFIED) << Good.strReason;
    EXPECT_EQ(Good.nScore, s_pGame->nScore);
    EXPECT_EQ(Good.nLevel, s_pGame->nLevel);
    EXPECT_EQ(Good.nTicks, 600u);
    EXPECT_EQ(Good.nDigests, 7u);  // 6 seconds and the end

    struct TForgery
    {
        const char* szWhat;
        std::function<void(TReplay&)> Change;
        const char* szReason;
    };
    const TForgery FORGERIES[] = {
        {"a higher score in the header, the checksum made good", [](TReplay& R) { R.nScore += 5; },
         "header says score"},
        {"a score no shots could make", [](TReplay& R) { R.nScore += 100000; }, "cannot be made with its"},
        {"a level in the header", [](TReplay& R) { R.nLevel += 1; }, "header says level"},
        {"a command dropped", [](TReplay& R) { R.vecCommands.erase(R.vecCommands.begin()); }, "departs from the replay"},
        {"a command changed", [](TReplay& R) { R.vecCommands[0].nCommand = CMD_THRUST; }, "departs from the replay"},
        {"the final digest", [](TReplay& R) { R.nFinalDigest ^= 1; }, "departs from the replay at tick 600"},
        {"other rules", [](TReplay& R) { R.nRulesVersion += 1; }, "rules of version"},
        {"another data file", [](TReplay& R) { R.RulesData[0] ^= 1; }, "another data file"},
    };
    for (const TForgery& Forgery : FORGERIES) {
        TReplay Forged = *s_pGame;
        Forgery.Change(Forged);
        const TVerdict Verdict = m_Checker.Check(BytesOf(Forged));
        EXPECT_EQ(Verdict.nKind, TVerdict::REFUSED) << Forgery.szWhat;
        EXPECT_NE(Verdict.strReason.find(Forgery.szReason), std::string::npos) << Forgery.szWhat << ": " << Verdict.strReason;
    }
    std::vector<uint8_t> Garbled = BytesOf(*s_pGame);
    Garbled[120] ^= 0x40;
    const TVerdict Checksum = m_Checker.Check(Garbled);
    EXPECT_EQ(Checksum.nKind, TVerdict::REFUSED);
    EXPECT_NE(Checksum.strReason.find("not a replay"), std::string::npos) << Checksum.strReason;
    const TVerdict Empty = m_Checker.Check({});
    EXPECT_EQ(Empty.nKind, TVerdict::REFUSED) << Empty.strReason;
}

TEST_F(ScoreServiceTest, ASubmissionIsStoredWithTheCheckersNumbersAndRankedOnce)
{
    TReplay Claimed = *s_pGame;
    const TAnswer Added = m_pService->Submit("127.0.0.1", "Ann", BytesOf(Claimed));
    ASSERT_EQ(Added.nStatus, 201) << Added.strBody;
    const nlohmann::json Answer = nlohmann::json::parse(Added.strBody);
    EXPECT_EQ(Answer["score"], s_pGame->nScore);
    EXPECT_EQ(Answer["level"], s_pGame->nLevel);
    EXPECT_EQ(Answer["ticks"], 600);
    EXPECT_EQ(Answer["rank"], 1);
    EXPECT_EQ(Answer["id"], 1);

    // The same game again, under another name, or with commands after its end: the same game.
    EXPECT_EQ(m_pService->Submit("127.0.0.1", "Bob", BytesOf(*s_pGame)).nStatus, 409);
    TReplay Padded = *s_pGame;
    Padded.vecCommands.push_back({Padded.nTicks + 1, CMD_MUSIC});
    EXPECT_EQ(TScoreService::GameKey(Padded), TScoreService::GameKey(*s_pGame));
    EXPECT_EQ(m_pService->Submit("127.0.0.1", "Bob", BytesOf(Padded)).nStatus, 409);

    const TReplay Other = PlayRecorded(*s_pDriver, 4, 300);
    const TAnswer Second = m_pService->Submit("127.0.0.1", "Bob", BytesOf(Other));
    ASSERT_EQ(Second.nStatus, 201) << Second.strBody;
    const nlohmann::json Table = nlohmann::json::parse(m_pService->Scores("", false).strBody);
    ASSERT_EQ(Table.size(), 2u);
    EXPECT_GE(Table[0]["score"], Table[1]["score"]);

    TReplay Forged = *s_pGame;
    Forged.nScore += 5;
    Forged.vecCommands.insert(Forged.vecCommands.begin(), {1, CMD_TURN_LEFT});
    const TAnswer Refused = m_pService->Submit("127.0.0.1", "Eve", BytesOf(Forged));
    EXPECT_EQ(Refused.nStatus, 422) << Refused.strBody;
    // A score its shots could never make is not even a replay.
    Forged.nScore += 100000;
    EXPECT_EQ(m_pService->Submit("127.0.0.1", "Eve", BytesOf(Forged)).nStatus, 400);
    EXPECT_EQ(nlohmann::json::parse(m_pService->Scores("", false).strBody).size(), 2u);
    EXPECT_EQ(m_pService->Submit("127.0.0.1", "Eve", {1, 2, 3}).nStatus, 400);
    EXPECT_EQ(m_pService->Submit("127.0.0.1", "Eve", std::vector<uint8_t>(TReplay::MAX_BYTES + 1)).nStatus, 413);
}

TEST_F(ScoreServiceTest, NamesRatesAndSizesAreRefusedBeforeTheBodyComes)
{
    TAnswer Refusal;
    EXPECT_FALSE(m_pService->Admit("10.0.0.1", "", false, 100, Refusal));
    EXPECT_EQ(Refusal.nStatus, 400);
    EXPECT_FALSE(m_pService->Admit("10.0.0.1", "bad\nname", true, 100, Refusal));
    EXPECT_EQ(Refusal.nStatus, 400);
    EXPECT_FALSE(m_pService->Admit("10.0.0.1", "Ann", true, 10 * 1024 * 1024, Refusal));
    EXPECT_EQ(Refusal.nStatus, 413);
    int nAdmitted = 0;
    while (m_pService->Admit("10.0.0.1", "Ann", true, 100, Refusal))
        ++nAdmitted;
    EXPECT_EQ(nAdmitted, m_Settings.nBurst);
    EXPECT_EQ(Refusal.nStatus, 429);
    ASSERT_EQ(Refusal.vecHeaders.size(), 1u);
    EXPECT_EQ(Refusal.vecHeaders[0].first, "Retry-After");
    EXPECT_TRUE(m_pService->Admit("10.0.0.2", "Ann", true, 100, Refusal));
}

TEST_F(ScoreServiceTest, ListingsAndReplaysAnswerTheirArguments)
{
    ASSERT_EQ(m_pService->Submit("127.0.0.1", "Ann", BytesOf(*s_pGame)).nStatus, 201);
    for (const char* szBad : {"0", "1001", "-1", "x", "99999999999999999999"})
        EXPECT_EQ(m_pService->Scores(szBad, true).nStatus, 400) << szBad;
    EXPECT_EQ(nlohmann::json::parse(m_pService->Scores("1", true).strBody).size(), 1u);
    const TAnswer Replay = m_pService->Replay("1");
    ASSERT_EQ(Replay.nStatus, 200);
    EXPECT_EQ(std::vector<uint8_t>(Replay.strBody.begin(), Replay.strBody.end()), BytesOf(*s_pGame));
    for (const char* szBad : {"2", "", "1x", "../1", "-1", "99999999999999999999"})
        EXPECT_EQ(m_pService->Replay(szBad).nStatus, 404) << szBad;
    const TAnswer Page = m_pService->Page();
    EXPECT_EQ(Page.strType, "text/html; charset=utf-8");
    EXPECT_NE(Page.strBody.find("Ann"), std::string::npos);
}

// ---- over HTTP ----

namespace {
// One request on a fresh connection to the loopback port; the whole answer as received.
std::string Exchange(unsigned nPort, const std::string& strRequest)
{
    const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<uint16_t>(nPort));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string strAnswer;
    if (connect(nSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0) {
        send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL);
        char vBuffer[4096];
        ssize_t n;
        while ((n = recv(nSocket, vBuffer, sizeof vBuffer, 0)) > 0)
            strAnswer.append(vBuffer, static_cast<size_t>(n));
    }
    close(nSocket);
    return strAnswer;
}

std::string Post(unsigned nPort, const std::string& strQuery, const std::vector<uint8_t>& Body)
{
    return Exchange(nPort, "POST /api/replays" + strQuery + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                               "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" +
                               std::string(Body.begin(), Body.end()));
}

std::string StatusLine(const std::string& strAnswer)
{
    return strAnswer.substr(0, strAnswer.find("\r\n"));
}
}  // namespace

TEST_F(ScoreServiceTest, OverHttpAReplayGoesInAndTheTableComesOut)
{
    THttpServer Server(*m_pService, [this](const std::string& strLine) { m_vecLog.push_back(strLine); });
    std::string strError;
    ASSERT_TRUE(Server.Start("127.0.0.1:0", THttpServer::TLimits{}, strError)) << strError;
    const unsigned nPort = Server.GetPort();
    ASSERT_NE(nPort, 0u);

    const std::string strAdded = Post(nPort, "?name=%3Cb%3EAnn", BytesOf(*s_pGame));
    EXPECT_EQ(StatusLine(strAdded), "HTTP/1.1 201 Created") << strAdded;
    EXPECT_NE(strAdded.find("\"rank\":1"), std::string::npos);
    EXPECT_EQ(StatusLine(Post(nPort, "?name=Bob", BytesOf(*s_pGame))), "HTTP/1.1 409 Conflict");
    EXPECT_EQ(StatusLine(Post(nPort, "", BytesOf(*s_pGame))), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Post(nPort, "?name=Bob", {'n', 'o'})), "HTTP/1.1 400 Bad Request");

    // A size declared too large is refused before a byte of the body is read.
    const std::string strLarge = Exchange(nPort, "POST /api/replays?name=Bob HTTP/1.1\r\nHost: x\r\n"
                                                 "Content-Length: 10485760\r\n\r\n");
    EXPECT_EQ(StatusLine(strLarge), "HTTP/1.1 413 Content Too Large") << strLarge;
    // Headers past the connection's budget.
    const std::string strHeaders = Exchange(nPort, "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " +
                                                       std::string(THttpServer::HEADER_BYTES * 2, 'a') + "\r\n\r\n");
    EXPECT_TRUE(StatusLine(strHeaders).find(" 431 ") != std::string::npos ||
                StatusLine(strHeaders).find(" 413 ") != std::string::npos)
        << StatusLine(strHeaders);

    const std::string strPage = Exchange(nPort, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusLine(strPage), "HTTP/1.1 200 OK");
    EXPECT_NE(strPage.find("&lt;b&gt;Ann"), std::string::npos);
    EXPECT_NE(strPage.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    const std::string strScores = Exchange(nPort, "GET /api/scores?limit=5 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const nlohmann::json Rows = nlohmann::json::parse(strScores.substr(strScores.find("\r\n\r\n") + 4));
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0]["name"], "<b>Ann");
    EXPECT_EQ(Rows[0]["score"], s_pGame->nScore);
    EXPECT_EQ(StatusLine(Exchange(nPort, "GET /elsewhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
              "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusLine(Exchange(nPort, "DELETE /api/scores HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
              "HTTP/1.1 405 Method Not Allowed");
    Server.Stop();
}
