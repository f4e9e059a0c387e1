// Types of the npm package quorlinbmpstats.

/** A rendering, as bmpreport writes it: `--format text`, `json`, `csv`, or `--check`. */
export type Format = "text" | "json" | "csv" | "check";

/** What the check makes of a bitmap: no anomaly, the worst one's severity, or no report at all. */
export type Verdict = "ok" | "warning" | "error" | "failed";

/** Anything that holds the bitmap's bytes. */
export type Bytes = Uint8Array | ArrayBufferView | ArrayBuffer | ArrayLike<number>;

/** The decoded picture: width x height RGBA pixels, top row first, unset pixels (0, 0, 0, 0). */
export interface Picture {
  width: number;
  height: number;
  rgba: Uint8Array;
}

/** A palette entry as the decoder takes it. */
export interface PaletteEntry {
  red: number;
  green: number;
  blue: number;
}

/** Everything from one analysis of one bitmap. */
export interface Inspection {
  /** null only where no anomaly was looked for, which inspect() always does. */
  verdict: Verdict | null;
  /** The anomaly codes, in the order every rendering lists them. */
  codes: string[];
  /** The text report, the bytes of bmpreport NAME. */
  text: string;
  /** The JSON line of bmpreport --format json NAME, with its newline. */
  json: string;
  /** The header row and the row of bmpreport --format csv NAME, each ending in CR LF. */
  csv: string;
  /** The line of bmpreport --check NAME. */
  check: string;
  /** The palette the decoder took, each entry read as the header declares it; null when no
   *  pixel was read (a bitmap that failed), empty for a picture without one. */
  palette: PaletteEntry[] | null;
  /** The picture as decode() gives it, or null, and then pictureProblem says why. */
  picture: Picture | null;
  pictureProblem: string | null;
}

export interface InspectOptions {
  /** false: no picture is decoded into memory (the record is the same). Default true. */
  picture?: boolean;
  /** 4 bytes, red, green, blue, alpha: the picture's pixels whose palette index is past the
   *  palette in this color instead of black (the record is the same). */
  pastPalette?: ArrayLike<number> | null;
}

export interface QuorlinBMPStats {
  /** The analysis library's version, such as "1.0.0.1". */
  readonly version: string;
  /** The rendering of FORMAT (default "text") for a file NAME holding bytes. */
  analyze(name: string, bytes: Bytes, format?: Format): Promise<string>;
  /** The picture; rejects, saying why, where there is none. */
  decode(name: string, bytes: Bytes): Promise<Picture>;
  /** Every rendering, the verdict, the palette and the picture, from one analysis. */
  inspect(name: string, bytes: Bytes, options?: InspectOptions): Promise<Inspection>;
}

/** The interface, over the WebAssembly module, made at the first call. */
export function load(): Promise<QuorlinBMPStats>;

declare const quorlinbmpstats: { load: typeof load };
export default quorlinbmpstats;
