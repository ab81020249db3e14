// Writes the page as the web front serves it: every file under a name of
// its content's hash (so a browser may keep it for good and a change is a
// new name), compressed with gzip and brotli where that makes it smaller,
// and manifest.tsv, the list the server reads (see web/static_files.h).
// Only the index, at "/", is asked for again on each visit; it names the
// others by their hashed names, and they name theirs.
//
//   node make_page.mjs OUTPUT FILE...
//
// The files are the page's own (index.html, page.js), the terminal's from
// the npm packages and the help the build made; each is also served under
// its plain name, revalidated on each use, for whoever links to it.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [output, ...inputs] = process.argv.slice(2);
if (!output || inputs.length === 0) {
  console.error('usage: node make_page.mjs OUTPUT FILE...');
  process.exit(2);
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};
const forGood = 'public, max-age=31536000, immutable';
const eachTime = 'no-cache';

const files = new Map(inputs.map((input) => [path.basename(input), readFileSync(input)]));
for (const name of files.keys()) {
  if (!types[path.extname(name)]) {
    console.error(`${name}: the page has no content type for ${path.extname(name) || 'a name without an extension'}`);
    process.exit(1);
  }
}
if (!files.has('index.html')) {
  console.error('the page needs an index.html');
  process.exit(1);
}

// A file's references to the page's other files, as written in the sources:
// "/name" in quotes.
function referenced(text) {
  return [...files.keys()].filter((name) => name !== 'index.html' && new RegExp(`["'\`]/${name.replace(/\./g, '\\.')}["'\`]`).test(text));
}

// Files are named after their references have been renamed, so that a
// changed terminal changes the name of the page that loads it as well.
const hashedTarget = new Map();
function target(name) {
  if (hashedTarget.has(name)) return hashedTarget.get(name);
  let bytes = files.get(name);
  const text = bytes.toString('utf8');
  const references = referenced(text);
  if (references.length > 0) {
    let renamed = text;
    for (const reference of references) {
      if (reference === name) continue;
      const quoted = new RegExp(`(["'\`])/${reference.replace(/\./g, '\\.')}(["'\`])`, 'g');
      renamed = renamed.replace(quoted, (_, open, close) => `${open}${target(reference)}${close}`);
    }
    bytes = Buffer.from(renamed);
    files.set(name, bytes);
  }
  const hash = createHash('sha256').update(bytes).digest('hex').slice(0, 16);
  const found = name === 'index.html' ? '/' : `/${hash}/${name}`;
  hashedTarget.set(name, found);
  return found;
}

rmSync(output, { recursive: true, force: true });
mkdirSync(output, { recursive: true });
const lines = [];
for (const name of files.keys()) {
  const served = target(name);
  const bytes = files.get(name);
  writeFileSync(path.join(output, name), bytes);
  const encodings = [];
  const gzip = gzipSync(bytes, { level: 9 });
  const brotli = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  for (const [encoding, suffix, compressed] of [['gzip', '.gz', gzip], ['br', '.br', brotli]]) {
    if (compressed.length < bytes.length) {
      writeFileSync(path.join(output, name + suffix), compressed);
      encodings.push(encoding);
    }
  }
  const listed = encodings.join(',') || 'identity';
  const type = types[path.extname(name)];
  lines.push([served, name, type, served === '/' ? eachTime : forGood, listed].join('\t'));
  if (served !== '/') lines.push([`/${name}`, name, type, eachTime, listed].join('\t'));
}
writeFileSync(path.join(output, 'manifest.tsv'), `${lines.join('\n')}\n`);
