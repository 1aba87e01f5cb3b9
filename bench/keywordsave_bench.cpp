// "Save keyword" of the categorisation window with 10,000 lines (the keyword method active, one category
// chosen): the window's save, its progress shown as it goes, against the floor of the same calls made
// straight through the application server's connection (the deletion of the category's keywords, then one
// addition a keyword). Medians of alternating samples; the ratio and the machine's load printed.
#include "benchmain.h"
#include "benchtools.h"

#include "channels/emailalgorithm.h"
#include "channels/gui/emailalgorithmfrm.h"

#include "benchappserver.h"
#include "gatewaytestbed.h"
#include "vqconnection.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>

namespace keywordsave_bench {

int Main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int samples = std::max(5, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5);
    QTextStream out(stdout);

    TGatewayTestBed bed;
    QString error;
    for (const char *cat : {":/catalogue/model.json", ":/catalogue/email_categorisation.json"}) {
        if (!bed.Host().Catalogues().contains(QString::fromLatin1(cat).section(u'/', -1).section(u'.', 0, 0)) &&
            !bed.Host().LoadCatalogue(QString::fromLatin1(cat), &error)) {
            out << "catalogue not loaded: " << error << '\n';
            return 1;
        }
    }
    bed.Host().Exec(QStringLiteral("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'"));
    bed.Host().Exec(QStringLiteral("INSERT OR IGNORE INTO email_category (category_name) VALUES ('Bench')"));
    bed.Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                   "object_class_name, object_class_gui_description) VALUES (:u, 'own', 'Own', 'email', "
                                   "'E-mail')"),
                    {{QStringLiteral("u"), TestBedUser}});
    auto vq = bed.Connect();
    SetVQConnection(vq.get());
    TBenchAppServer appServer(bed);
    if (!appServer.Started()) {
        out << "servers did not start\n";
        return 1;
    }
    appServer.InstallModelSession();

    const int probe = EmailAddCatKeyword(QStringLiteral("Bench"), QStringLiteral("probe"));
    if (probe != 0) {
        out << "AEmailAddCatKeyword answers " << probe << '\n';
        return 1;
    }
    QStringList keywords;
    for (int i = 0; i < lines; ++i)
        keywords << QStringLiteral("kw%1").arg(i);
    int round = 0;
    // Each sample changes every keyword (a suffix of its own), so that the box differs from what is stored.
    auto text = [&keywords](int Round) {
        QStringList l;
        l.reserve(keywords.size());
        for (const QString &k : keywords)
            l << k + QLatin1Char('x') + QString::number(Round);
        return l;
    };
    auto form = std::make_unique<TEmailAlgorithmForm>(nullptr);
    form->show();
    form->cbCategoryForKeyword->setCurrentIndex(form->cbCategoryForKeyword->findText(QStringLiteral("Bench")));
    if (!form->memKeywords->isEnabled()) {
        out << "the keyword box is not enabled\n";
        return 1;
    }
    // Both sides timed from their first call on; the box's text is typed before the clock starts.
    const auto [side, floor] = BenchAlternateTimed(
        samples,
        [&] {
            form->memKeywords->setPlainText(text(++round).join(QLatin1Char('\n')));
            QElapsedTimer clock;
            clock.start();
            form->btnSaveKeywords->click();
            return clock.nsecsElapsed() / 1e6;
        },
        [&] {
            const QStringList l = text(++round);
            QElapsedTimer clock;
            clock.start();
            EmailDelAllCatKeywords(QStringLiteral("Bench"));
            for (const QString &k : l)
                EmailAddCatKeyword(QStringLiteral("Bench"), k);
            return clock.nsecsElapsed() / 1e6;
        });
    const int stored = bed.Host()
                           .Query(QStringLiteral("SELECT count(*) FROM email_category_keyword WHERE category_name = 'Bench'"))
                           .value(0)
                           .value(0)
                           .toInt();
    out << "keywordsave_bench: " << lines << " keywords saved (" << stored << " stored); load " << BenchLoadText()
        << '\n'
        << "the window's save against its calls made straight: " << BenchVersusText(side, floor) << '\n';
    form.reset();
    return 0;
}

} // namespace keywordsave_bench

QUOR_BENCH_MAIN(keywordsave_bench)
