'use strict';
// What the tool says when a keystore file cannot be read. The library's own
// messages quote what they met ("invalid type: integer `1234…`"), and a file
// given by mistake may hold a PIN or a key: the tool names the kind of
// content instead, and never prints a value from the file. A file of the
// other format gets a hint at the command that takes it.

// The library's refusals of a text that it cannot read as the file asked for.
const READ_FAILURE = /^invalid (?:v3 )?keystore(?: json)?: /;
const POSITION = / at line \d+ column \d+$/;

const EXPECTED = {
  document: 'not a keystore document',
  v3: 'not a v3 keystore file',
};

const HINTS = {
  document: "this looks like a standard v3 keystore: use 'tolvane-vault import-v3' to bring it in",
  v3:
    'this looks like a keystore document of this tool: use it as it is (address, decrypt, sign, ' +
    "passwd), or 'tolvane-vault export-v3' to make a v3 file of it",
};

function parsed(text) {
  try {
    return { value: JSON.parse(text) };
  } catch {
    return undefined;
  }
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The kind of a JSON value that is not an object, as the message names it.
function kindOf(value) {
  if (value === null) return 'JSON null';
  if (Array.isArray(value)) return 'a JSON array';
  return `a JSON ${typeof value}`;
}

// Every scalar of `value`, as text: what the message must not show.
function scalars(value, into = new Set()) {
  if (isObject(value) || Array.isArray(value)) {
    for (const member of Object.values(value)) scalars(member, into);
  } else if (value !== null) {
    into.add(String(value));
  }
  return into;
}

// The library's `detail` of an object it refused, without the values it
// quotes: the kind of a value of the wrong type stays, the value goes.
function withoutValues(detail, values) {
  const text = detail
    .replace(/(invalid (?:type|value): [a-z ]+?) (?:`[^`]*`|"(?:[^"\\]|\\.)*")/g, '$1')
    .replace(/(bad hex in `[\w.]+`): .*$/, '$1')
    .replace(/(`[\w.]+`) is -?\d+, expected (\w+)$/, '$1 is not $2')
    .replace(/, got -?\d+$/, '');
  // Anything still quoted must be a name of the format, not a value of the file.
  const quoted = [...text.matchAll(/`([^`]*)`|"([^"]*)"/g)].map((m) => m[1] ?? m[2]);
  return quoted.every((token) => token === '0x' || !values.has(token)) ? text : undefined;
}

// The reason, in words that show no value of `text`, why `libraryMessage`
// refused it.
function reason(text, libraryMessage) {
  const json = parsed(text);
  if (json === undefined) return 'the file is not JSON';
  if (!isObject(json.value)) return `the file holds ${kindOf(json.value)}`;
  const detail = libraryMessage.replace(READ_FAILURE, '');
  const position = detail.match(POSITION)?.[0] ?? '';
  const safe = withoutValues(detail.replace(POSITION, ''), scalars(json.value));
  return safe === undefined ? 'a field holds a value of the wrong form' : `${safe}${position}`;
}

function looksLikeV3(text) {
  const json = parsed(text);
  if (json === undefined || !isObject(json.value)) return false;
  const crypto = json.value.crypto ?? json.value.Crypto;
  return isObject(crypto) && typeof crypto.mac === 'string';
}

// `error` from reading `text` as `expected` ('document' or 'v3'), in the
// tool's words when it is a refusal of the text, with `hint` set when the
// text is the other format (`isOther(text)`); other errors pass unchanged.
function refusal(error, text, expected, isOther = () => false) {
  const message = error !== null && typeof error === 'object' ? error.message : undefined;
  if (typeof message !== 'string' || !READ_FAILURE.test(message)) return error;
  const said = new Error(`${EXPECTED[expected]}: ${reason(text, message)}`);
  said.code = error.code;
  if (isOther(text)) said.hint = HINTS[expected];
  return said;
}

// `error` from reading `text` as a document of this package.
function documentRefusal(error, text) {
  return refusal(error, text, 'document', looksLikeV3);
}

// The error for a document of this package given where a v3 file belongs.
function documentGivenAsV3() {
  const error = new Error(`${EXPECTED.v3}: it is a keystore document of this tool`);
  error.hint = HINTS.v3;
  return error;
}

module.exports = { documentRefusal, documentGivenAsV3, refusal, withoutValues };
