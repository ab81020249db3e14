// Writes the page's help, help.html, from its own source, web/page/help.md:
// what a player of the page needs, written once for the page.
//
//   node make_help.mjs HELP.md NODE_MODULES OUTPUT
//
// The fragment is the Markdown turned into HTML by marked (pinned in the
// lock file); the page shows it as it is.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [helpPath, nodeModules, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error('usage: node make_help.mjs HELP.md NODE_MODULES OUTPUT');
  process.exit(2);
}

const text = readFileSync(helpPath, 'utf8').trim();
if (!text.startsWith('## ')) {
  console.error(`${helpPath} does not start with a "## " heading: the page's help opens with one`);
  process.exit(1);
}
const { marked } = await import(pathToFileURL(path.join(nodeModules, 'marked', 'lib', 'marked.esm.js')));
writeFileSync(outputPath, marked.parse(text, { gfm: true, async: false }));
