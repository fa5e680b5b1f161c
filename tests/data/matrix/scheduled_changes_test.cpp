#include "data/matrix/scheduled.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ScheduledEdits, AFileKeepsItsNameAndPlainTextDropsTheHtml) {
    struct Case {
        const char* old;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // An emptied caption shows the file name, which stays in "filename".
        {R"({"msgtype":"m.image","body":"cat.jpg","url":"mxc://s/a"})", "",
         R"({"msgtype":"m.image","body":"cat.jpg","url":"mxc://s/a","filename":"cat.jpg"})"},
        {R"({"msgtype":"m.file","body":"old caption","filename":"doc.pdf"})", "new caption",
         R"({"msgtype":"m.file","body":"new caption","filename":"doc.pdf"})"},
        {R"({"msgtype":"m.text","body":"*bold*","format":"org.matrix.custom.html","formatted_body":"<b>bold</b>"})",
         "plain", R"({"msgtype":"m.text","body":"plain"})"},
    };
    for (const auto& c : cases) {
        const auto old = json::parseObject(QByteArray(c.old)).value();
        const auto edited = Scheduled::editedContent(old, message_markup::messageMarkup(QString::fromUtf8(c.text)));
        EXPECT_EQ(boost::json::value(edited), boost::json::parse(c.expected)) << c.old;
    }
}
