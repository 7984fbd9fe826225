import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createContext, runInContext } from "node:vm";
import { describe, expect, it } from "vitest";
import { withoutDynamicCode } from "../../../src/content3d/audition/basisTranscoderScript";

const libs = join(process.cwd(), "node_modules/three/examples/jsm/libs/basis");
const script = readFileSync(join(libs, "basis_transcoder.js"), "utf8");
const wasm = readFileSync(join(libs, "basis_transcoder.wasm"));

interface Transcoder {
  initializeBasis: () => void;
  KTX2File: new (bytes: Uint8Array) => { isValid: () => boolean; close: () => void; delete: () => void };
}

/** Loads the script where code built from text is refused (as under the window's script policy)
 * or, with `strings`, allowed. */
async function loadWithoutEval(text: string, strings = false): Promise<Transcoder> {
  const context = createContext(
    { WebAssembly, console, Uint8Array, TextDecoder },
    { codeGeneration: { strings, wasm: true } },
  );
  runInContext(text, context);
  const factory = runInContext("BASIS", context) as (options: object) => Promise<Transcoder>;
  const module = await factory({ wasmBinary: wasm });
  module.initializeBasis();
  return module;
}

describe("the texture transcoder's script", () => {
  it("cannot start where code built from text is refused", async () => {
    await expect(loadWithoutEval(script)).rejects.toThrow(/Code generation from strings disallowed/);
  });

  it("starts once rewritten and answers as the original does", async () => {
    const answers = [];
    for (const transcoder of [
      await loadWithoutEval(withoutDynamicCode(script)),
      await loadWithoutEval(script, true),
    ]) {
      const file = new transcoder.KTX2File(new Uint8Array(16));
      answers.push(file.isValid());
      file.close();
      file.delete();
    }
    expect(typeof answers[0]).toBe("boolean");
    expect(answers[0]).toBe(answers[1]);
  });

  it.each([
    ["a script without the invokers", "var BASIS = 1;"],
    ["a script with an invoker twice", script + script],
  ])("refuses %s", (_, text) => {
    expect(() => withoutDynamicCode(text)).toThrow("The texture transcoder is not the expected build.");
  });
});
