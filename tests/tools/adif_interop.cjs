#!/usr/bin/env node
// Reads an exported ADIF file with an independent reader (the npm package adif-parser-ts) and
// compares every field of the header and of every record with the expected values.
//   node adif_interop.cjs EXPORT.adi EXPECTED.json
// EXPECTED.json: {"header": {"adif_ver": "3.1.4", ...}, "records": [{"call": "K1ABC", ...}, ...]}
// with field names in lower case, as the reader gives them. Exit 0 when all match, 1 otherwise,
// 2 on bad usage, 77 when the reader package is not installed (tests/tools/install-readers).
'use strict';
const fs = require('fs');
const path = require('path');

let AdifParser, readerVersion;
try {
  const dir = path.join(__dirname, 'node_modules', 'adif-parser-ts');
  ({ AdifParser } = require(dir));
  readerVersion = require(path.join(dir, 'package.json')).version;
} catch (e) {
  console.log('adif-parser-ts is not installed here; run install-readers in ' + __dirname);
  process.exit(77);
}

const [adiPath, expectedPath] = process.argv.slice(2);
if (!adiPath || !expectedPath) {
  console.error('usage: adif_interop.cjs EXPORT.adi EXPECTED.json');
  process.exit(2);
}
const text = fs.readFileSync(adiPath, 'utf8');
const expected = JSON.parse(fs.readFileSync(expectedPath, 'utf8'));
const problems = [];
let fields = 0;

if (text.charCodeAt(0) === 0xfeff) problems.push('file begins with a byte-order mark');

let parsed;
try {
  parsed = AdifParser.parseAdi(text);
} catch (e) {
  console.log('adif-parser-ts ' + readerVersion + ' failed to read the file: ' + e.message);
  process.exit(1);
}

function compare(where, got, want) {
  got = Object.assign({}, got || {});
  for (const [name, value] of Object.entries(want)) {
    fields++;
    if (!(name in got)) problems.push(where + ': field ' + name + ' missing');
    else if (got[name] !== value)
      problems.push(where + ': field ' + name + ' is ' + JSON.stringify(got[name]) + ', want ' + JSON.stringify(value));
    delete got[name];
  }
  for (const name of Object.keys(got)) problems.push(where + ': unexpected field ' + name + ' = ' + JSON.stringify(got[name]));
}

const header = Object.assign({}, parsed.header || {});
if (header.text !== '') problems.push('header: text before the first field: ' + JSON.stringify(header.text));
delete header.text;
compare('header', header, expected.header);

const records = parsed.records || [];
if (records.length !== expected.records.length)
  problems.push('read ' + records.length + ' records, want ' + expected.records.length);
for (let i = 0; i < Math.min(records.length, expected.records.length); i++)
  compare('record ' + (i + 1), records[i], expected.records[i]);

if (problems.length) {
  console.log('adif-parser-ts ' + readerVersion + ' read the file differently:\n  ' + problems.join('\n  '));
  process.exit(1);
}
console.log('adif-parser-ts ' + readerVersion + ': ' + records.length + ' records, ' + fields +
            ' fields (header included), every field as expected');
