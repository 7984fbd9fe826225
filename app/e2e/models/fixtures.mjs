// Small model files for the model preview's browser suite, built in memory.
import { Buffer } from "node:buffer";
import { encodePng, zipArchive } from "../../../standins/index.mjs";

/** A binary STL of the unit cube: 12 triangles. */
export function stlCube() {
  const corners = [
    [0, 0, 0],
    [1, 0, 0],
    [1, 1, 0],
    [0, 1, 0],
    [0, 0, 1],
    [1, 0, 1],
    [1, 1, 1],
    [0, 1, 1],
  ];
  const faces = [
    [0, 2, 1],
    [0, 3, 2],
    [4, 5, 6],
    [4, 6, 7],
    [0, 1, 5],
    [0, 5, 4],
    [2, 3, 7],
    [2, 7, 6],
    [1, 2, 6],
    [1, 6, 5],
    [0, 4, 7],
    [0, 7, 3],
  ];
  const bytes = Buffer.alloc(84 + faces.length * 50);
  bytes.write("cube", 0);
  bytes.writeUInt32LE(faces.length, 80);
  faces.forEach((face, i) => {
    let at = 84 + i * 50 + 12;
    for (const corner of face) {
      for (const value of corners[corner]) {
        bytes.writeFloatLE(value, at);
        at += 4;
      }
    }
  });
  return bytes;
}

/** A PNG of one colour. */
export const png = (width, height, colour) => encodePng(width, height, () => colour);

/** A zip whose entries are all deflated. */
export const zip = (entries) => zipArchive(entries);

/** A 3MF package with one coloured tetrahedron-like wedge of 4 triangles, 2 × 1 × 3 units. */
export function threeMf() {
  const vertices = [
    [0, 0, 0],
    [2, 0, 0],
    [0, 1, 0],
    [0, 0, 3],
  ];
  const triangles = [
    [0, 2, 1],
    [0, 1, 3],
    [0, 3, 2],
    [1, 2, 3],
  ];
  const model =
    '<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" ' +
    'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>' +
    '<basematerials id="2"><base name="orange" displaycolor="#FF8000"/></basematerials>' +
    '<object id="1" type="model" pid="2" pindex="0"><mesh><vertices>' +
    vertices.map(([x, y, z]) => `<vertex x="${x}" y="${y}" z="${z}"/>`).join("") +
    "</vertices><triangles>" +
    triangles.map(([a, b, c]) => `<triangle v1="${a}" v2="${b}" v3="${c}"/>`).join("") +
    '</triangles></mesh></object></resources><build><item objectid="1"/></build></model>\n';
  return zip([
    [
      "[Content_Types].xml",
      '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>',
    ],
    [
      "_rels/.rels",
      '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>' +
        "</Relationships>",
    ],
    ["3D/3dmodel.model", model],
  ]);
}

/** An ASCII point cloud: a coloured grid of 20 × 20 points over 4 × 2 units. */
export function pcd() {
  const lines = [];
  for (let i = 0; i < 20; i += 1) {
    for (let j = 0; j < 20; j += 1) {
      const rgb = ((i * 12) << 16) | ((j * 12) << 8) | 200;
      lines.push(`${((i / 19) * 4).toFixed(4)} ${((j / 19) * 2).toFixed(4)} 0 ${rgb}`);
    }
  }
  return Buffer.from(
    "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n" +
      `WIDTH ${lines.length}\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS ${lines.length}\nDATA ascii\n` +
      lines.join("\n") +
      "\n",
  );
}
