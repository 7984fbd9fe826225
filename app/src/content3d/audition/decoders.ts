// The Draco decoder and Basis Universal transcoder ship with the page (the build copies them from
// three.js), so decoding never reaches outside the window's own origin. The loaders ask for them
// under virtual names that the resource resolver maps to these addresses. The transcoder's script
// is the one file the page serves itself, from memory, rewritten to run under the window's policy
// and to take a transcoder the page compiled.
import dracoWrapper from "three/examples/jsm/libs/draco/draco_wasm_wrapper.js?url";
import dracoWasm from "three/examples/jsm/libs/draco/draco_decoder.wasm?url";
import basisScript from "three/examples/jsm/libs/basis/basis_transcoder.js?raw";
import basisWasm from "three/examples/jsm/libs/basis/basis_transcoder.wasm?url";
import { withoutDynamicCode } from "./basisTranscoderScript";
import { withPreparedModule } from "./preparedWasm";

export const DECODER_PREFIX = "__quillmoor_decoder__/";

export const decoderFiles: ReadonlyArray<[name: string, url: string]> = [
  ["draco_wasm_wrapper.js", dracoWrapper],
  ["draco_decoder.wasm", dracoWasm],
  ["basis_transcoder.wasm", basisWasm],
];

// Made once and kept for the page's life: every audition's transcoder reads the same script.
let transcoderScriptUrl: string | undefined;
function transcoderScript(): string {
  transcoderScriptUrl ??= URL.createObjectURL(
    new Blob([withPreparedModule(withoutDynamicCode(basisScript), "BASIS")], { type: "text/javascript" }),
  );
  return transcoderScriptUrl;
}

/** The virtual decoder names with the page's own addresses. */
export function decoderUrls(): [string, string][] {
  return [
    ...decoderFiles.map(([name, url]): [string, string] => [
      DECODER_PREFIX + name,
      new URL(url, document.baseURI).href,
    ]),
    [DECODER_PREFIX + "basis_transcoder.js", transcoderScript()],
  ];
}
