// The file work of a window-less import and nothing else, for comparison:
// read the settings, read and parse every Epic manifest, and for every
// Steam user copy the shortcuts file into a backup and write it back whole
// (temp file, fsync, rename, folder fsync), as the import does.
// Usage: node import_file_work.js <config folder> <manifests folder> <shortcuts.vdf>...
'use strict';
const fs = require('fs');
const path = require('path');

function writeDurably(target, bytes) {
  const temp = path.join(path.dirname(target), '.' + path.basename(target) + '.peer.tmp');
  const fd = fs.openSync(temp, 'w');
  fs.writeSync(fd, bytes);
  fs.fsyncSync(fd);
  fs.closeSync(fd);
  fs.renameSync(temp, target);
  const dir = fs.openSync(path.dirname(target), 'r');
  fs.fsyncSync(dir);
  fs.closeSync(dir);
}

const [configFolder, manifests, ...userFiles] = process.argv.slice(2);
fs.readFileSync(path.join(configFolder, 'config.toml'), 'utf8');
let games = 0;
for (const name of fs.readdirSync(manifests)) {
  if (!name.endsWith('.item')) continue;
  const item = JSON.parse(fs.readFileSync(path.join(manifests, name), 'utf8'));
  if (item.AppName) games += 1;
}
const backups = path.join(configFolder, 'backup');
fs.mkdirSync(backups, { recursive: true });
userFiles.forEach((file, i) => {
  const bytes = fs.readFileSync(file);
  writeDurably(path.join(backups, `shortcuts_${i}.vdf`), bytes);
  writeDurably(file, bytes);
});
if (games === 0) process.exit(1);
