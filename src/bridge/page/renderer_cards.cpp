/*
 * Implements the card side of the renderer's devices. It turns page requests into CardRecord and
 * CardKey values and forwards them to the process-wide CardReader, returning the reader's status
 * codes unchanged as the page's state.
 */
#include "bridge/page/renderer_cards.h"

#include "devices/cards/card_reader.h"

namespace vorna {
namespace {

// The fields of the page's object in card order.
CardRecord RecordFrom(const CardWriteRequest& card) {
  CardRecord record;
  record.uid = card.uid;
  // This order must match card order, which puts consume fourth even though the request struct
  // lists it later.
  const std::optional<std::u16string>* fields[kCardFieldCount] = {
      &card.number, &card.name,     &card.phone, &card.consume,
      &card.points, &card.discount, &card.total};
  for (int field = 0; field < kCardFieldCount; ++field)
    if (*fields[field]) record.set(field, **fields[field]);
  return record;
}

// Absent, the key is six zero bytes.
CardKey KeyFrom(const CardWriteRequest& card) {
  return card.key ? CardKeyFromText(*card.key) : CardKey{};
}

}  // namespace

int32_t ReaderCards::DetectCard(bool includeHalted, std::u16string& uid) {
  // includeHalted picks which request kind the reader sends.
  return CardReader::instance().hasCard(includeHalted ? kRequestAllCards : kRequestIdleCards, uid);
}

int32_t ReaderCards::CreateCard(const CardWriteRequest& card) {
  return CardReader::instance().createCard(RecordFrom(card), KeyFrom(card));
}

int32_t ReaderCards::WriteCard(const CardWriteRequest& card) {
  return CardReader::instance().writeCard(RecordFrom(card), KeyFrom(card));
}

ResultValue ReaderCards::ReadCard(const CardReadRequest& request) {
  CardRecord record;
  record.uid = request.uid;
  const int32_t state = CardReader::instance().readCard(record, CardKeyFromText(request.key));
  // The result echoes the page's uid, not whatever the reader left in record.uid.
  return CardReadResult(request.uid, record.fields, state);
}

int32_t ReaderCards::Beep(int32_t mode) { return CardReader::instance().beep(mode); }

}  // namespace vorna
