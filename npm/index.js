// The npm package quorlinbmpstats: the analysis library compiled to WebAssembly, for Node and
// for bundlers. load() resolves to the interface of bindings.js over the module, made once.
"use strict";

const QuorlinBMPStatsModule = require("./quorlinbmpstats-wasm.js");
const QuorlinBMPStatsBindings = require("./bindings.js");

// Each call answers as the inspector page's do, with a promise, so that code written for one
// runs on the other; the work itself is done before the call returns.
function promised(bindings) {
  const settle = (work) => (...args) => new Promise((resolve) => resolve(work(...args)));
  return Object.freeze({
    version: bindings.version,
    analyze: settle(bindings.analyze),
    decode: settle(bindings.decode),
    inspect: settle(bindings.inspect),
  });
}

let loaded = null;

function load() {
  if (loaded === null) {
    loaded = QuorlinBMPStatsModule().then((module) => promised(QuorlinBMPStatsBindings(module)));
    // A load that failed may be tried again.
    loaded.catch(() => { loaded = null; });
  }
  return loaded;
}

module.exports = { load };
