// Writes the page's help, help.html, from the README's "How to play" section,
// so that the page and the README say the same words, written once.
//
//   node make_help.mjs README.md NODE_MODULES OUTPUT
//
// The fragment is the section's heading and body as HTML (Markdown turned by
// marked, pinned in the lock file); the page shows it as it is.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const heading = '## How to play';
const [readmePath, nodeModules, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error('usage: node make_help.mjs README.md NODE_MODULES OUTPUT');
  process.exit(2);
}

// The section runs from its heading to the next heading of its level or above.
function section(markdown) {
  const lines = markdown.split('\n');
  const start = lines.findIndex((line) => line.trimEnd() === heading);
  if (start < 0) return null;
  let end = lines.findIndex((line, at) => at > start && /^#{1,2} /.test(line));
  if (end < 0) end = lines.length;
  return lines.slice(start + 1, end).join('\n').trim();
}

const body = section(readFileSync(readmePath, 'utf8'));
if (!body) {
  console.error(`${readmePath} has no "${heading}" section with text in it: the page's help is made from it`);
  process.exit(1);
}
const { marked } = await import(pathToFileURL(path.join(nodeModules, 'marked', 'lib', 'marked.esm.js')));
const html = `<h2>${heading.slice(3)}</h2>\n${marked.parse(body, { gfm: true, async: false })}`;
writeFileSync(outputPath, html);
