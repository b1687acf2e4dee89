// What the page's build scripts (stage.js, finish.js) share.
"use strict";
const fs = require("node:fs");
const path = require("node:path");

// Every file under root/dir, as paths relative to root with "/" between names, sorted so that
// what is built from the list is the same whatever order the disk gives.
function walk(root, dir = "") {
  const out = [];
  for (const entry of fs.readdirSync(path.join(root, dir), { withFileTypes: true })) {
    const relative = path.posix.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...walk(root, relative));
    else out.push(relative);
  }
  return out.sort();
}

module.exports = { walk };
