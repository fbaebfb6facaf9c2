"""The settings vocabulary of the programs, read from their own sources so that the Wine tests
use the same names: the key, its values, the input modes and the hook selectors."""

import os
import re

_SOURCE = os.environ.get(
    "NUMORA_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _read(relpath):
    with open(os.path.join(_SOURCE, relpath), encoding="utf-8") as f:
        return f.read()


def _enum(text, name):
    body = re.search(r"enum " + name + r"\b[^{]*\{([^}]*)\}", text).group(1)
    return {k: int(v) for k, v in re.findall(r"(\w+)\s*=\s*(\d+)", body)}


_settings_h = _read("common/settings.h")
_values = dict(re.findall(r'constexpr char (\w+)Value\[\] = "(\w+)";', _settings_h))
_key = re.search(r'const char SettingsKey\[\] = "(.*)";', _read("common/settings.cpp")).group(1)

KEY = "HKLM\\" + _key.replace("\\\\", "\\")  # as `wine reg` names it
INPUT, INSTALL, LOG, STATE = (_values[n] for n in ("Input", "Install", "Log", "State"))

_modes = _enum(_settings_h, "InputMode")
NUMERIC_INPUT, PHONE_KANA_INPUT, ALPHABET_INPUT = (
    _modes[n] for n in ("NumericInput", "PhoneKanaInput", "AlphabetInput"))

_selectors = _enum(_read("hooklib/library.h"), "HookSelector")
SELECT_ALPHABET, SELECT_PHONE_KANA, SELECT_NUMERIC, SELECT_UNHOOK = (
    _selectors[n] for n in ("SelectAlphabet", "SelectPhoneKana", "SelectNumeric", "SelectUnhook"))
