// Puts the web reader's folder together from Emscripten's output:
//   node web/assemble.mjs SOURCE_DIR BUILT_JS OUTPUT_DIR
// quire.js is the page script with Emscripten's loader and the reader's
// HELP.DOC; quire-wasm.js holds the module as base64, so that a page opened
// from a file:// address, where scripts load but other files do not, runs.
import fs from "node:fs";
import path from "node:path";

const [source, builtJs, output] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file);
const builtWasm = builtJs.replace(/\.js$/, ".wasm");
fs.mkdirSync(output, { recursive: true });

const licence = read(path.join(source, "web/fonts/LICENSE"), "utf8").toString();
const help = read(path.join(source, "books/HELP.DOC")).toString("base64");
const script = [
  "/* quire's web reader. The PC fonts drawn by it:\n\n" + licence.replace(/\*\//g, "* /") + "*/",
  `window.quireFiles = {"HELP.DOC": "${help}"};`,
  read(builtJs, "utf8").toString(),
  read(path.join(source, "web/quire-page.js"), "utf8").toString(),
].join("\n");
fs.writeFileSync(path.join(output, "quire.js"), script);
fs.writeFileSync(path.join(output, "quire-wasm.js"),
                 `window.quireWasm = "${read(builtWasm).toString("base64")}";\n`);
fs.copyFileSync(path.join(source, "web/index.html"), path.join(output, "index.html"));
