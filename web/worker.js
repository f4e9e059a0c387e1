// The worker: every analysis runs here, so that a large bitmap never stops the page. It runs after
// the module and npm/bindings.js. Each message { id, op, name, bytes, format } is answered with
// { id, result } or { id, error }; a picture's pixels are handed over, not copied.
"use strict";

const bindingsReady = QuorlinBMPStatsModule().then(QuorlinBMPStatsBindings);

self.onmessage = async (event) => {
  const { id, op, name, bytes, format } = event.data;
  try {
    const api = await bindingsReady;
    if (op === "analyze") {
      self.postMessage({ id, result: api.analyze(name, bytes, format) });
    } else if (op === "decode") {
      const picture = api.decode(name, bytes);
      self.postMessage({ id, result: picture }, [picture.rgba.buffer]);
    } else if (op === "inspect") {
      const inspection = api.inspect(name, bytes);
      self.postMessage({ id, result: inspection },
                       inspection.picture ? [inspection.picture.rgba.buffer] : []);
    } else {
      throw new Error("unknown operation " + op);
    }
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
