// The ES module entry of quorlinbmpstats: the same load() as the CommonJS one, and the same module.
import quorlinbmpstats from "./index.js";

export const load = quorlinbmpstats.load;
export default quorlinbmpstats;
