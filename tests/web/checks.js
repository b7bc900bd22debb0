// What the browser tests share: named checks that count what passed and
// what failed, the tally at the end, and the browser the system has (none
// is ever downloaded).
'use strict';
const fs = require('fs');
const path = require('path');

let passed = 0;
let failed = 0;

// Runs one named check; a throw is its failure, told in one line.
async function check(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok   ${name}`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}: ${error.message.split('\n')[0]}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// Prints the tally under `label` and ends: status 0 only when all passed.
function finish(label) {
  console.log(`${label}: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

// The test could not run to its end: one failure more, and status 1.
function couldNotRun(label, error) {
  console.log(`FAIL the test could not run: ${error.stack || error}`);
  console.log(`${label}: ${passed} passed, ${failed + 1} failed`);
  process.exit(1);
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch (e) { /* not here */ }
  }
  throw new Error(`${name} is not on PATH (install the Debian package)`);
}

module.exports = { check, expect, finish, couldNotRun, findOnPath };
