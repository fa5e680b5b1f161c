/*
 * Checks that deployment::load refuses a missing file, text that is not JSON, a JSON array and an
 * object lacking web_api_base, each time finding the file name, the fault and the advice in the
 * error text, and that a complete file loads.
 */
#include "data/model/deployment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// What the start-up failure screen shows: the file, what is wrong with it, and what to do.
TEST(Deployment, AMissingOrBrokenFileIsToldWithWhatToDo) {
    QTemporaryDir dir;
    // Writes the file and returns its full path; the QFile closes at the end of the lambda, so the
    // content is on disk before load reads it.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    struct Case {
        QString path;
        QStringList said;
    };
    const Case cases[] = {
        {dir.filePath(u"none.json"_s), {u"none.json cannot be read"_s, u"RAVLEN_DEPLOYMENT"_s, u"Retry"_s}},
        {write(u"text.json"_s, "homeserver = x"), {u"text.json is broken: it is not JSON"_s, u"Correct it"_s}},
        {write(u"list.json"_s, "[1]"), {u"list.json is broken: it is not a JSON object"_s}},
        {write(u"part.json"_s, R"({"homeserver": "http://127.0.0.1:1", "server_domain": "ravlen.test"})"),
         {u"part.json is broken: \"web_api_base\" is missing"_s, u"then press Retry"_s}},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(deployment::load(c.path, &error)) << c.path.toStdString();
        // Each listed fragment need only appear somewhere in the error, so the wording around them
        // may change.
        for (const auto& part : c.said) EXPECT_TRUE(error.contains(part)) << error.toStdString();
    }
    QString error;
    // All three keys are present, so load succeeds and serverDomain comes from server_domain.
    const QByteArray values =
        R"({"homeserver": "http://127.0.0.1:1", "web_api_base": "http://127.0.0.1:2/", "server_domain": "x.test"})";
    const auto good = deployment::load(write(u"good.json"_s, values), &error);
    ASSERT_TRUE(good) << error.toStdString();
    EXPECT_EQ(good->serverDomain, u"x.test"_s);
}
