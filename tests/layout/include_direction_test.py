#!/usr/bin/env python3
"""The rules of include_direction.py on small trees."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_direction  # noqa: E402


FEATURES = ['bubbles', 'message_list', 'chat', 'desktop']


def check(including, include_line, extra=()):
    files = {including: f'#pragma once\n\n{include_line}\n'}
    for path in extra:
        files[path] = '#pragma once\n'
    return include_direction.violations(files, FEATURES)


class IncludeDirection(unittest.TestCase):
    def test_cases(self):
        # (including file, include line, files that exist besides it, upward?)
        cases = [
            ('data/model/models.h', '#include "data/text/text_cut.h"', [], False),
            ('data/text/text_cut.h', '#include "data/model/models.h"', [], True),
            ('data/web/x.h', '#include "data/content/y.h"', [], False),
            ('data/content/y.h', '#include "data/web/x.h"', [], True),
            ('data/providers/p.cpp', '#include "data/matrix/service.h"', [], True),
            ('data/matrix/service.cpp', '#include "data/providers/providers.h"', [], False),
            ('data/stores/s.cpp', '#include "ravlen_net/relay_entries.h"', [], True),
            ('ravlen_net/relay_stores.cpp', '#include "data/stores/kept_value.h"', [], False),
            ('data/bridges/b.cpp', '#include "ravlen_net/relay_entries.h"', [], False),
            # Inside platform the folders keep their order too.
            ('platform/matrix/client.h', '#include "platform/http/http_client.h"', [], False),
            ('platform/http/http_client.h', '#include "platform/matrix/client.h"', [], True),
            ('platform/matrix/store.cpp', '#include "data/model/chat_error.h"', [], True),
            ('platform/matrix/api/sync.cpp', '#include "platform/matrix/event.h"', [], False),
            ('theme/colors.h', '#include "l10n/tables.h"', [], False),
            ('l10n/tables.h', '#include "widgets/label.h"', [], True),
            ('widgets/label.h', '#include "features/bubbles/bubble.h"', [], True),
            # Feature folders keep the build's order among themselves.
            ('features/chat/chat_view.h', '#include "features/message_list/list.h"', [], False),
            ('features/chat/chat_view.h', '#include "features/bubbles/bubble.h"', [], False),
            ('features/chat/chat_view.h', '#include "features/chat/chat_bars.h"', [], False),
            ('features/bubbles/bubble.h', '#include "features/message_list/list.h"', [], True),
            ('features/message_list/list.h', '#include "features/chat/chat_view.h"', [], True),
            ('features/chat/chat_view.h', '#include "features/desktop/home.h"', [], True),
            ('features/desktop/home.h', '#include "features/chat/chat_view.h"', [], False),
            ('features/bubbles/bubble.h', '#include "widgets/label.h"', [], False),
            # A feature folder missing from the build's list has no level.
            ('features/newfeature/x.h', '#include "widgets/label.h"', [], True),
            ('features/chat/chat_view.h', '#include "features/newfeature/x.h"', [], True),
            ('features/chat_bars.h', '#include "widgets/label.h"', [], True),
            ('features/chat/chat_view.h', '#include "app/shell.h"', [], True),
            ('app/entry.cpp', '#include "features/chat/chat_view.h"', [], False),
            # The program reaches only the engine and the desktop services.
            ('runner/main.cpp', '#include "platform/engine/messenger.h"', [], False),
            ('runner/main.cpp', '#include "platform/desktop/secret_store.h"', [], False),
            ('runner/main.cpp', '#include "runner/app_library.h"', [], False),
            ('runner/main.cpp', '#include "platform/json/json.h"', [], True),
            ('runner/main.cpp', '#include "app/shell.h"', [], True),
            ('app/entry.cpp', '#include "runner/app_library.h"', [], True),
            # Product code never reaches into tests or benchmarks.
            ('data/text/text_cut.cpp', '#include "tests/support/run_task.h"', [], True),
            # A folder left out of the order is a failure, not a pass.
            ('data/text/text_cut.h', '#include "data/models.h"', [], True),
            ('data/newrole/x.h', '#include "data/text/text_cut.h"', [], True),
            # Relative includes are judged by the file they reach.
            ('data/text/a.h', '#include "b.h"', ['data/text/b.h'], False),
            ('data/text/a.h', '#include "../model/m.h"', ['data/model/m.h'], True),
            # Angle brackets name the project's folders as well; outside headers are not judged.
            ('data/text/a.h', '#include <data/web/x.h>', [], True),
            ('data/text/a.h', '#include <boost/json/fwd.hpp>', [], False),
            ('data/text/a.h', '#include "moc_a.cpp"', [], False),
            ('data/text/a.h', '  #  include "data/model/m.h"', [], True),
        ]
        for including, line, extra, upward in cases:
            with self.subTest(including=including, line=line):
                found = check(including, line, extra)
                self.assertEqual(bool(found), upward, found)

    def test_names_the_line(self):
        files = {'data/text/a.h': '#pragma once\n\n#include "data/model/m.h"\n'}
        self.assertEqual(include_direction.violations(files, FEATURES),
                         ['data/text/a.h:3: includes data/model/m.h; data/model is above data/text'])

    def test_every_folder_has_one_level(self):
        folders = [folder for level in include_direction.order(FEATURES) for folder in level]
        self.assertEqual(len(folders), len(set(folders)))

    def test_reads_the_build_list(self):
        cmake = '# lowest first\nset(feature_order bubbles message_list\n    chat desktop)\nforeach(f)\n'
        self.assertEqual(include_direction.feature_order(cmake), FEATURES)
        with self.assertRaises(ValueError):
            include_direction.feature_order('set(other a b)\n')


if __name__ == '__main__':
    unittest.main()
