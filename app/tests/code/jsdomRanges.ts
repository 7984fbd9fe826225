// jsdom lays out no text; the editor measures ranges when it scrolls or handles a press.
Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();
