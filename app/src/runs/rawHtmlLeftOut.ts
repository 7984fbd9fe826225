// Stands in for the Markdown renderer's raw-HTML plug-in, which this page never uses (raw HTML in
// an answer is dropped, not drawn): the renderer's chunk is spared the whole HTML parser.
export default function rawHtmlLeftOut(): void {
  throw new Error("raw HTML is not rendered here");
}
