#!/usr/bin/env python3
"""Fails when a file includes from a folder above its own.

Every folder sits at one level of the order, lowest first; a file may include from its own
level and the levels below it. The feature folders take their order from the build's list
in features/CMakeLists.txt, so the two cannot drift apart. The program (runner/) stands
apart: it reaches the application library only through the method channels.

Usage: include_direction.py <project root>
"""

import os
import posixpath
import re
import sys

BELOW_FEATURES = [
    ['platform/async'],
    ['platform/json'],
    ['platform/engine'],
    ['platform/prefs'],
    ['platform/providers'],
    ['platform/http'],
    ['platform/matrix'],
    ['platform/desktop'],
    ['data/text'],
    ['data/model'],
    ['data/stores'],
    ['ravlen_net'],
    ['data/bridges'],
    ['data/strings'],
    ['data/content'],
    ['data/web'],
    ['data/providers'],
    ['data/matrix'],
    ['theme', 'l10n'],
    ['widgets'],
]
ABOVE_FEATURES = [['app']]
RUNNER = 'runner'
RUNNER_MAY_INCLUDE = {RUNNER, 'platform/engine', 'platform/desktop'}

# Top-level folders whose files are checked, and those a checked file must never include.
CHECKED_ROOTS = sorted({folder.split('/')[0] for level in BELOW_FEATURES + ABOVE_FEATURES for folder in level}
                       | {'features', RUNNER})
NEVER_INCLUDED = {'tests', 'bench'}

FEATURE_ORDER = re.compile(r'^\s*set\(\s*feature_order\s+([^)]*)\)', re.MULTILINE)


def feature_order(cmake_text):
    """The feature folders, lowest first, as the build's list names them."""
    match = FEATURE_ORDER.search(cmake_text)
    if match is None:
        raise ValueError('features/CMakeLists.txt has no set(feature_order ...)')
    return match.group(1).split()


def order(features):
    return BELOW_FEATURES + [['features/' + name] for name in features] + ABOVE_FEATURES

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.MULTILINE)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def folder_of(path, folders):
    """The folder of the order (or runner) that holds a project path; None when none does."""
    for folder in folders:
        if path == folder or path.startswith(folder + '/'):
            return folder
    return None


def included_path(including, kind, name, exists):
    """The project path an include names, or None for a header from outside the project."""
    if kind == '"':
        beside = posixpath.normpath(posixpath.join(posixpath.dirname(including), name))
        if exists(beside):
            return beside
    top = name.split('/')[0]
    if '/' in name and (top in CHECKED_ROOTS or top in NEVER_INCLUDED):
        return posixpath.normpath(name)
    return None


def violations(files, features):
    """Every upward include in `files` ({project path: text}), as readable lines, with the
    feature folders in the order `features` gives."""
    level = {folder: index for index, names in enumerate(order(features)) for folder in names}
    folders = sorted(list(level) + [RUNNER], key=len, reverse=True)
    found = []
    exists = files.__contains__
    for path in sorted(files):
        own = folder_of(path, folders)
        if own is None:
            found.append(f'{path}: its folder has no place in the include order')
            continue
        text = files[path]
        for match in INCLUDE.finditer(text):
            target = included_path(path, match.group(1), match.group(2), exists)
            if target is None:
                continue
            line = text.count('\n', 0, match.start()) + 1
            where = f'{path}:{line}: includes {target}'
            if target.split('/')[0] in NEVER_INCLUDED:
                found.append(f'{where}, which is test or benchmark code')
                continue
            theirs = folder_of(target, folders)
            if theirs is None:
                found.append(f'{where}, whose folder has no place in the include order')
            elif own == RUNNER:
                if theirs not in RUNNER_MAY_INCLUDE:
                    found.append(f'{where}; the program may include only platform/engine and platform/desktop')
            elif theirs == RUNNER:
                found.append(f'{where}; nothing includes the program')
            elif level[theirs] > level[own]:
                found.append(f'{where}; {theirs} is above {own}')
    return found


def read_tree(root):
    files = {}
    for top in CHECKED_ROOTS:
        for directory, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(directory, name)
                    path = os.path.relpath(full, root).replace(os.sep, '/')
                    with open(full, encoding='utf-8', errors='replace') as f:
                        files[path] = f.read()
    return files


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    files = read_tree(argv[1])
    with open(os.path.join(argv[1], 'features', 'CMakeLists.txt'), encoding='utf-8') as f:
        features = feature_order(f.read())
    found = violations(files, features)
    for line in found:
        print(line)
    print(f'{len(files)} files checked, {len(found)} upward includes')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
