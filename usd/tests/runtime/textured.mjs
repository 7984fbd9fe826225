// Small textured scenes for the contract tests: quads under /World bound to the preview-surface
// material /World/Looks/Painted, whose inputs read image textures.

// One red pixel.
export const png = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

export const quad = (name, extra = "") => `
    def Mesh "${name}"
    {
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        ${extra}
        rel material:binding = </World/Looks/Painted>
    }`;

/** A UV set given per point, `uvs` as USD writes a list of pairs. */
export const uvSet = (name, uvs) =>
  `texCoord2f[] primvars:${name} = [${uvs}] (\n            interpolation = "vertex"\n        )`;

/** A primvar reader of the material, to feed a texture's coordinates. */
export const reader = (name, varname) => `
            def Shader "${name}"
            {
                uniform token info:id = "UsdPrimvarReader_float2"
                string inputs:varname = "${varname}"
                float2 outputs:result
            }`;

const inputTypes = { diffuseColor: "color3f", emissiveColor: "color3f", normal: "normal3f" };

/**
 * The scene: `quads` (text of `quad`s), and the material with one texture per entry of
 * `textures` ({input, name, file, from: a reader's name}); `shaders`: more shaders' text.
 */
export function paintedScene(quads, textures, shaders = "") {
  const material = "/World/Looks/Painted";
  const inputs = textures.map(
    ({ input, name }) =>
      `\n                ${inputTypes[input]} inputs:${input}.connect = <${material}/${name}.outputs:rgb>`,
  );
  const readers = textures.map(
    ({ name, file, from }) => `
            def Shader "${name}"
            {
                uniform token info:id = "UsdUVTexture"
                asset inputs:file = @${file}@
                token inputs:wrapS = "clamp"${
                  from ? `\n                float2 inputs:st.connect = <${material}/${from}.outputs:result>` : ""
                }
                float3 outputs:rgb
            }`,
  );
  return `#usda 1.0
def Xform "World"
{${quads}
    def Scope "Looks"
    {
        def Material "Painted"
        {
            token outputs:surface.connect = <${material}/Surface.outputs:surface>
            def Shader "Surface"
            {
                uniform token info:id = "UsdPreviewSurface"${inputs.join("")}
                token outputs:surface
            }${shaders}${readers.join("")}
        }
    }
}
`;
}
